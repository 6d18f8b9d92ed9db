/*
 * Gathers what the run needs from the process, then starts it and returns its exit code; without
 * an argv[0], the module name is looked up from null.
 */
#include "cli/program.h"

#include "cli/console.h"
#include "cli/floating_point_start.h"
#include "cli/process_facts.h"
#include "cli/run.h"

namespace orphy {

int run_program(int argc, char** argv) {
  prepare_floating_point();
  RunInputs inputs;
  inputs.decimal_separator = read_decimal_separator();
  prepare_console();
  inputs.arguments = command_line_arguments(argc, argv);
  inputs.module_name = program_file_name(argc > 0 ? argv[0] : nullptr);
  return run_command_line(inputs);
}

}  // namespace orphy
