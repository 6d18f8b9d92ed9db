// sondrel_orphy2_spinning: sondrel_orphy2 whose waits spin (see
// spinning_waits.h); everything else is the product's own run.
#include "bench/spinning_waits.h"
#include "cli/console.h"
#include "cli/floating_point_start.h"
#include "cli/process_facts.h"
#include "cli/run.h"

int main(int argc, char** argv) {
  orphy::bench::install_spinning_waits();
  orphy::prepare_floating_point();
  orphy::RunInputs inputs;
  inputs.decimal_separator = orphy::read_decimal_separator();
  orphy::prepare_console();
  inputs.arguments = orphy::command_line_arguments(argc, argv);
  inputs.module_name = orphy::program_file_name(argc > 0 ? argv[0] : nullptr);
  return orphy::run_command_line(inputs);
}
