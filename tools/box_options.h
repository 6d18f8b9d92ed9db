// The command line of orphy-box.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orphy::box {

enum class Misbehaviour { none, silent, no_cr, garbage, pieces, flood, echo, vanish };

struct BoxOptions {
  std::vector<std::string> links;
  std::map<char, std::string> analog;  // channel character -> answer text
  std::map<char, std::string> binary;
  std::optional<std::string> reply;    // escapes decoded, no CR added
  Misbehaviour misbehaviour = Misbehaviour::none;
  double piece_delay_seconds = 0.050;
  double delay_seconds = 0.0;
  double flood_seconds = 2.0;
  double pace_baud = 0.0;              // 0: bytes go out as fast as the line takes them
  std::optional<double> unplug_after_seconds;  // the port goes away this long after start
  std::optional<double> replug_after_seconds;  // and comes back this long after it went
  bool unplug_on_signal = false;               // SIGUSR2 pulls the cable
  std::string transcript_path;
  std::string state_path;
  bool quiet = false;
  bool help = false;
};

struct ParsedOptions {
  BoxOptions options;
  std::string error;  // empty when the command line was understood
};

// args: the arguments after the program name.
ParsedOptions parse_box_options(std::span<const std::string> args);

std::string box_usage();

}  // namespace orphy::box
