// What the process sets up before its command line runs, and the command
// line itself as UTF-8 (Windows hands programs their arguments in the
// system's code page; file names with accents must survive). One of
// process_setup_posix.cpp and process_setup_win32.cpp is linked.
#pragma once

#include <string>
#include <vector>

namespace orphy::app {

class ProcessArguments {
 public:
  ProcessArguments(int argc, char** argv);
  int count() const { return static_cast<int>(texts_.size()); }
  // Null-terminated, as exec takes them.
  char** values() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// Write errors are reported rather than ending the process; text to the
// console is UTF-8.
void prepare_process();

}  // namespace orphy::app
