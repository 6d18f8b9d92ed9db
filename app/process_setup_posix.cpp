#include <csignal>

#include "app/process_setup.h"

namespace orphy::app {

ProcessArguments::ProcessArguments(int argc, char** argv) : texts_(argv, argv + argc) {
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

void prepare_process() {
  // A closed standard output is a write error to report, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  // So is a file that may grow no further (ulimit -f): rows written stay whole.
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace orphy::app
