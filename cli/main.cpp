/*
 * Hands the arguments to run_program and returns its result as exit code.
 */
#include "cli/program.h"

int main(int argc, char** argv) { return orphy::run_program(argc, argv); }
