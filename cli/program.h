// The program's life: what the platform knows, gathered, then one run.
#pragma once

namespace orphy {

int run_program(int argc, char** argv);

}  // namespace orphy
