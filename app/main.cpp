// orphy: the Orphy GTS box from the command line.
#include <csignal>

#include "app/command_line.h"

int main(int argc, char** argv) {
  // A closed standard output is a write error to report, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  // So is a file that may grow no further (ulimit -f): rows written stay whole.
  std::signal(SIGXFSZ, SIG_IGN);
  return orphy::app::run_command_line(argc, argv);
}
