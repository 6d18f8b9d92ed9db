// The `orphy` program as a user runs it: a process of its own, its output
// and messages kept in files (so it never waits on a full pipe and a test
// can watch the recording grow), signals sent as a user would send them.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace orphy::command_tests {

struct Ended {
  int exit_code = -1;   // when it exited by itself
  int signal = 0;       // when a signal ended it
  bool timed_out = false;
  std::string out;
  std::string err;
  std::string describe() const;
};

struct Launch {
  std::vector<std::string> args;        // after "orphy"
  std::vector<std::string> environment; // added to the test's own
  bool stderr_terminal = false;         // standard error on a pseudo-terminal
  std::string shell_prefix;             // e.g. "ulimit -f 1; " (runs under /bin/sh)
};

inline Launch launch_of(std::vector<std::string> args) {
  Launch launch;
  launch.args = std::move(args);
  return launch;
}

class OrphyProcess {
 public:
  explicit OrphyProcess(const Launch& launch);
  ~OrphyProcess();
  OrphyProcess(const OrphyProcess&) = delete;
  OrphyProcess& operator=(const OrphyProcess&) = delete;

  void signal(int number);
  // Waits up to `seconds` for the end; kills it after that.
  Ended wait(double seconds);
  std::string err_so_far() const;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string folder_;
  int terminal_ = -1;   // master of standard error's pseudo-terminal
  std::string terminal_text_;
  void drain_terminal();
};

// Runs to the end (at most `seconds`).
Ended run_orphy(const std::vector<std::string>& args, double seconds = 20.0);

std::string read_file(const std::string& path);
std::vector<std::string> lines_of(const std::string& text);
std::vector<std::string> cells_of(const std::string& line, char separator = ',');
// The ticks skipped before a row, from its status cell.
unsigned long skipped_in(const std::string& status);
// Waits up to `seconds` until the file holds at least `lines` whole lines.
bool wait_for_lines(const std::string& path, std::size_t lines, double seconds);
// A fresh folder under /tmp, removed with its contents by the destructor.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace orphy::command_tests
