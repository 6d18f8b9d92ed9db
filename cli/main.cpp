// The program: gathers what the platform knows, then runs once.
#include "cli/console.h"
#include "cli/floating_point_start.h"
#include "cli/process_facts.h"
#include "cli/run.h"

int main(int argc, char** argv) {
  orphy::prepare_floating_point();
  orphy::RunInputs inputs;
  inputs.decimal_separator = orphy::read_decimal_separator();
  orphy::prepare_console();
  inputs.arguments = orphy::command_line_arguments(argc, argv);
  inputs.module_name = orphy::program_file_name(argc > 0 ? argv[0] : nullptr);
  return orphy::run_command_line(inputs);
}
