// The program's own thread waiting for its user to end it: POSIX SIGINT and
// SIGTERM; Windows Ctrl-C, Ctrl-Break and closing the console window. One
// of ending_requests_posix.cpp and ending_requests_win32.cpp is linked.
#pragma once

#include <memory>
#include <optional>

namespace orphy::app {

class EndingRequests {
 public:
  // From here on a request ends the next wait() instead of the program. On
  // POSIX the signals are held back in this thread and in the threads it
  // makes from now on, so make it before them.
  EndingRequests();
  // Requests end the program again. On Windows a closing window waits (a
  // few seconds at most) for this, so that the program ends its work first.
  ~EndingRequests();
  EndingRequests(const EndingRequests&) = delete;
  EndingRequests& operator=(const EndingRequests&) = delete;

  // Until a request comes, or `seconds` pass (none: no limit).
  void wait(std::optional<double> seconds = std::nullopt);

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// Someone can end the program by hand: standard input and error are a terminal.
bool someone_at_a_terminal();

}  // namespace orphy::app
