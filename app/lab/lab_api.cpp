/*
 * Parses a request's JSON body, picks the action by name and answers with the outcome of a session
 * call or, for setup files, of the library's reading. The fields an action needs are checked
 * before the session is called, so a malformed request is refused with 400 and starts nothing. The
 * body is parsed here for its shape, while start and measure-interval hand the raw text to parsers
 * of their own.
 */
#include "app/lab/lab_api.h"

#include <nlohmann/json.hpp>

#include "app/duration_text.h"

namespace orphy::lab {
namespace {

using nlohmann::json;

// A missing field and one that is not a string both give an empty text, so callers have one case
// to test.
std::string text_of(const json& body, const char* field) {
  const auto it = body.find(field);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string port_of(const json& body) { return text_of(body, "port"); }

// "B3" -> 3, "A5" -> 5; -1 for anything else.
int numbered(const json& body, const char* field, char letter, int count) {
  const auto it = body.find(field);
  if (it == body.end() || !it->is_string()) return -1;
  const std::string text = it->get<std::string>();
  // The second comparison takes the lower-case letter too, so "b3" counts as "B3".
  if (text.size() != 2 || (text[0] != letter && text[0] != letter + ('a' - 'A'))) return -1;
  const int number = text[1] - '0';
  // With a count of 6, "B5" gives 5 and "B6" gives -1; a character below '0' gives a negative
  // number and is refused as well.
  return number >= 0 && number < count ? number : -1;
}

}  // namespace

Outcome run_action(LabSession& session, std::string_view name, const std::string& body_text) {
  // With exceptions turned off, text that is not JSON comes back as a discarded value instead of a
  // throw.
  const json body = json::parse(body_text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return refusal(400, "the request is not a JSON object");
  if (name == "start") {
    const ParsedPlan parsed = parse_start_request(body_text);
    if (!parsed.plan) return refusal(400, parsed.error);
    return session.start(*parsed.plan);
  }
  // The shortest interval, timed on the box for the page's channels.
  if (name == "measure-interval") {
    const ParsedPlan parsed = parse_measure_request(body_text);
    if (!parsed.plan) return refusal(400, parsed.error);
    return session.measure_interval(*parsed.plan);
  }
  if (name == "stop") {
    const auto id = body.find("id");
    if (id == body.end() || !id->is_number_integer()) return refusal(400, "stop wants the recording's id");
    return session.stop(id->get<int>());
  }
  if (name == "find") return session.find_box();

  // Empty when the body names no port. The actions that drive the box refuse that themselves; the
  // setup actions further down do not use it.
  const std::string port = port_of(body);
  if (name == "output") {
    if (port.empty()) return refusal(400, "no port: look for the box, or choose its port");
    const auto volts = body.find("volts");
    // Volts win when both fields are numbers; a volts field of another type falls through to
    // level, which must be a whole number.
    if (volts != body.end() && volts->is_number()) return session.set_output_volts(port, volts->get<double>());
    const auto level = body.find("level");
    if (level != body.end() && level->is_number_integer()) return session.set_output_level(port, level->get<int>());
    return refusal(400, "the output wants volts (0 to 5) or a level (0 to 255)");
  }
  if (name == "binary") {
    if (port.empty()) return refusal(400, "no port: look for the box, or choose its port");
    const int output = numbered(body, "output", 'B', ORPHY_BINARY_OUTPUTS);
    const auto on = body.find("on");
    if (output < 0 || on == body.end() || !on->is_boolean())
      return refusal(400, "a binary output wants B0 to B5 and on true or false");
    return session.set_binary_output(port, output, on->get<bool>());
  }
  if (name == "measure") {
    if (port.empty()) return refusal(400, "no port: look for the box, or choose its port");
    const int input = numbered(body, "channel", 'A', ORPHY_ANALOG_INPUTS);
    if (input < 0) return refusal(400, "measure wants an analog input, A0 to A7");
    return session.measure(port, input);
  }
  // A setup file: read by the library, shown by the page.
  if (name == "read-setup") {
    const auto text = body.find("text");
    if (text == body.end() || !text->is_string()) return refusal(400, "read-setup wants the file's text");
    const ReadSetup read = describe_setup(text->get<std::string>());
    if (!read.json) return refusal(400, read.error);
    return {200, *read.json};
  }
  // The page's setup as a file, once the library has read it back.
  if (name == "check-setup") {
    const auto given = body.find("setup");
    if (given == body.end() || !given->is_object()) return refusal(400, "check-setup wants the setup");
    json setup = *given;
    // The page's timing texts ("0.5", "10m") as the file's seconds.
    if (const auto every = app::parse_duration(text_of(body, "interval")); every && *every > 0)
      setup["interval_seconds"] = *every;
    // "10m" becomes duration_seconds 600. A missing or empty duration becomes until_stopped
    // instead.
    const std::string length = text_of(body, "duration");
    if (length.empty())
      setup["until_stopped"] = true;
    else if (const auto seconds = app::parse_duration(length); seconds && *seconds > 0)
      setup["duration_seconds"] = *seconds;
    const std::string text = setup.dump(2) + "\n";
    // The finished text goes through the same reader as read-setup, so a setup the library refuses
    // is not handed out as a file. The answer carries the text itself; the reader's JSON serves
    // only as the check.
    const ReadSetup read = describe_setup(text);
    if (!read.json) return refusal(400, read.error);
    return {200, json{{"text", text}}.dump()};
  }
  return refusal(404, "no such action");
}

}  // namespace orphy::lab
