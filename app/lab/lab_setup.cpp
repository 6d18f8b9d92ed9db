#include "app/lab/lab_setup.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

#include "app/duration_text.h"

namespace orphy::lab {
namespace {

using app::parse_duration;
using nlohmann::json;

std::string seconds_text(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", seconds);
  return buffer;
}

app::Column column_of(const orphy_channel& channel) {
  const char* name = "";
  const char* unit = "";
  orphy_channel_name(channel, &name, &unit);
  return {name, unit};
}

std::optional<orphy_channel> channel_named(const std::string& name) {
  orphy_channel channel{};
  if (orphy_parse_channel(name.c_str(), 0, &channel) != ORPHY_OK) return std::nullopt;
  return channel;
}

std::string text_field(const json& body, const char* name) {
  const auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool asks_for_engine(const json& body) {
  for (const char* name : {"calibrations", "actions"}) {
    const auto it = body.find(name);
    if (it != body.end() && !it->is_null() && !(it->is_array() && it->empty())) return true;
  }
  const auto trigger = body.find("trigger");
  return trigger != body.end() && !trigger->is_null();
}

}  // namespace

orphy_record_options RecordPlan::options() const {
  orphy_record_options options{};
  options.channels = channels.data();
  options.channel_count = channels.size();
  options.interval_seconds = interval_seconds;
  options.samples = samples;
  options.duration_seconds = duration_seconds;
  return options;
}

ParsedPlan parse_start_request(const std::string& body_text) {
  const json body = json::parse(body_text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return {std::nullopt, "the request is not a JSON object"};
  RecordPlan plan;
  plan.port = text_field(body, "port");
  if (plan.port.empty()) return {std::nullopt, "no port: look for the box, or choose its port"};

  const auto channels = body.find("channels");
  if (channels == body.end() || !channels->is_array() || channels->empty())
    return {std::nullopt, "tick at least one channel"};
  for (const json& entry : *channels) {
    const std::string name = entry.is_object() ? text_field(entry, "channel") : std::string();
    const auto channel = channel_named(name);
    if (!channel)
      return {std::nullopt, "unknown channel '" + name + "': the inputs are A0 .. A7 (analog) and B0 .. B5 (binary)"};
    for (const orphy_channel& taken : plan.channels)
      if (taken.kind == channel->kind && taken.number == channel->number)
        return {std::nullopt, "channel " + name + " is ticked twice"};
    plan.channels.push_back(*channel);
    plan.columns.push_back(column_of(*channel));
  }
  if (asks_for_engine(body)) return {std::nullopt, engine_pending};

  double shortest = 0;
  if (orphy_record_min_interval(plan.channels.data(), plan.channels.size(), &shortest) != ORPHY_OK)
    return {std::nullopt, "at most 16 channels"};
  const std::string every = text_field(body, "interval");
  const auto interval = parse_duration(every);
  if (!interval || !(*interval > 0))
    return {std::nullopt, "the interval wants seconds above 0, such as 0.5, 500ms or 2m; not '" + every + "'"};
  if (*interval < shortest - 1e-9)
    return {std::nullopt, "an interval of " + seconds_text(*interval) + " s is shorter than one scan of these channels: "
                          "the shortest possible is " + seconds_text(shortest) + " s"};
  plan.interval_seconds = *interval;

  const std::string duration_text = text_field(body, "duration");
  if (duration_text.empty()) {
    plan.until_stopped = true;
    plan.duration_seconds = HUGE_VAL;
  } else {
    const auto duration = parse_duration(duration_text);
    if (!duration || !(*duration > 0))
      return {std::nullopt, "the duration wants a time above 0, such as 90s, 10m or 1h30m; not '" + duration_text + "'"};
    plan.duration_seconds = *duration;
  }
  return {std::move(plan), {}};
}

std::string engine_features_json() {
  return "{\"calibrations\":false,\"trigger\":false,\"actions\":false,\"setup\":false}";
}

Shortest shortest_interval(const std::string& channel_list) {
  std::vector<orphy_channel> channels;
  std::size_t from = 0;
  while (from <= channel_list.size()) {
    const auto comma = channel_list.find(',', from);
    const std::string name = channel_list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (name.empty()) break;
    const auto channel = channel_named(name);
    if (!channel) return {std::nullopt, "unknown channel '" + name + "'"};
    channels.push_back(*channel);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (channels.empty()) return {std::nullopt, "no channel"};
  double seconds = 0;
  if (orphy_record_min_interval(channels.data(), channels.size(), &seconds) != ORPHY_OK)
    return {std::nullopt, "at most 16 channels"};
  return {seconds, {}};
}

}  // namespace orphy::lab
