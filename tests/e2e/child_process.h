// Runs a program to its end with a time limit and keeps its standard output
// byte for byte. A program that outruns its limit is killed with its whole
// process group, so a hang fails one case instead of stalling the suite.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace orphy::e2e {

struct ChildResult {
  std::string out;          // standard output, exactly as written
  std::string err;          // standard error, shown when a case fails
  int exit_code = -1;       // when the program exited by itself
  int signal = 0;           // when a signal ended it
  bool timed_out = false;   // killed at the limit

  bool exited() const { return !timed_out && signal == 0 && exit_code >= 0; }
  std::string describe() const;  // "exit 0", "signal 11", "killed after the time limit"
};

// argv[0] is looked up in PATH. `environment` replaces the caller's
// environment whole. Standard input is /dev/null.
ChildResult run_child(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      std::chrono::milliseconds limit);

// The caller's environment without the variables that pick a locale, so that
// each run states its own.
std::vector<std::string> environment_without_locale();

}  // namespace orphy::e2e
