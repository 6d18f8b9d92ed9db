/*
 * Turns port and channel names into library calls, and the library's failures into lines on
 * standard error. open_box and parse_channels report their own failures through say, so a caller
 * only has to stop on null or false. The box that open_box returns is the caller's to close.
 */
#include "app/box_access.h"

#include <cstdio>

#include "app/system_port_name.h"

namespace orphy::app {

void say(const std::string& line) { std::fprintf(stderr, "orphy: %s\n", line.c_str()); }

std::string failure_text(orphy_status status) {
  char details[512];
  const std::size_t length = orphy_last_error(details, sizeof details);
  // A length of 0 means the library left no words of its own, so the plain text for the status
  // serves instead.
  if (length > 0) return details;
  return orphy_status_text(status);
}

orphy_box* open_box(const std::string& port) {
  if (port.empty()) {
    say("no port: give --port PATH (or --port Com1: .. Com5:), or set ORPHY_PORT");
    return nullptr;
  }
  std::string path = system_port_name(port);
  if (port == "auto") {
    char found[512];
    if (const orphy_status searched = orphy_find_box(found, sizeof found); searched != ORPHY_OK) {
      say("--port auto: " + failure_text(searched));
      return nullptr;
    }
    say("--port auto: the box is on " + std::string(found));
    // Replaces the path made from "auto" above; the port found is translated just as a typed one
    // is.
    path = system_port_name(found);
  }
  orphy_box* box = nullptr;
  const orphy_status status = orphy_open(path.c_str(), &box);
  if (status != ORPHY_OK) {
    // The library's text already names the port and its path.
    char details[512];
    if (orphy_last_error(details, sizeof details) > 0)
      say(std::string("cannot open ") + details);
    else
      say("cannot open " + path + ": " + orphy_status_text(status));
    return nullptr;
  }
  return box;
}

bool parse_channels(const std::vector<std::string>& names, bool raw, std::vector<orphy_channel>& channels) {
  // On false the list may still hold the names before the unknown one, so use it only on true.
  channels.clear();
  for (const std::string& name : names) {
    orphy_channel channel{};
    if (orphy_parse_channel(name.c_str(), raw ? 1 : 0, &channel) != ORPHY_OK) {
      say("unknown channel '" + name + "': the inputs are A0 .. A7 (analog) and B0 .. B5 (binary)");
      return false;
    }
    channels.push_back(channel);
  }
  if (channels.empty()) {
    say("no channel given");
    return false;
  }
  return true;
}

Column column_of(const orphy_channel& channel) {
  const char* name = "";
  const char* unit = "";
  orphy_channel_name(channel, &name, &unit);
  return {name, unit};
}

}  // namespace orphy::app
