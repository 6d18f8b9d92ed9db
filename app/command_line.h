// The command line of `orphy`: its subcommands, options and help texts.
#pragma once

namespace orphy::app {

// Parses, runs the subcommand and returns the exit code.
int run_command_line(int argc, char** argv);

}  // namespace orphy::app
