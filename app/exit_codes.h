// The exit codes of `orphy`, as its --help and the README list them.
#pragma once

namespace orphy::app {

enum ExitCode : int {
  exit_ok = 0,
  exit_box = 1,            // the port could not be opened, or a reading or setting failed
  exit_usage = 2,          // arguments refused: unknown channel, bad interval, missing option
  exit_output = 3,         // the output could not be written (unwritable path, disk full)
  exit_missing = 4,        // a recording ran its course but some readings are missing
};

}  // namespace orphy::app
