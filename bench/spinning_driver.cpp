// sondrel_orphy2_spinning: sondrel_orphy2 whose waits spin (see
// spinning_waits.h); everything else is the product's own run.
#include "bench/spinning_waits.h"
#include "cli/program.h"

int main(int argc, char** argv) {
  orphy::bench::install_spinning_waits();
  return orphy::run_program(argc, argv);
}
