/*
 * Runs the program under test as a child in a process group of its own and turns its end into an
 * Ended. The constructor forks with output and messages going to files in a temporary folder, or
 * messages to a pseudo-terminal when asked; wait() polls until the child ends or its time is up,
 * then reads the files back; the destructor kills what still runs before it deletes the folder.
 * These share pid_, positive while there is a child to signal and reap and -1 afterwards. The free
 * functions split the program's text and CSV rows for the tests' checks.
 */
#include "tests/command/orphy_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/command/program_under_test.h"

namespace orphy::command_tests {

using Steady = std::chrono::steady_clock;

std::string Ended::describe() const {
  if (timed_out) return "killed after the time limit";
  if (signal != 0) return "signal " + std::to_string(signal);
  return "exit " + std::to_string(exit_code) + "; stderr: " + err;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Quotes are dropped and only switch whether a separator counts: 1.5,"A0, B1: box silent" gives
// two cells. The last cell is pushed after the loop, so a line ending in a separator has an empty
// last cell.
std::vector<std::string> cells_of(const std::string& line, char separator) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  cells.push_back(cell);
  return cells;
}

unsigned long skipped_in(const std::string& status) {
  const std::size_t at = status.find(" skipped before this row");
  if (at == std::string::npos) return 0;
  // Steps back over one word to reach the number: in "2 ticks skipped before this row" at is 7,
  // the inner rfind finds the space at 1, the outer one finds none, and stoul reads 2 from the
  // start.
  const std::size_t space = status.rfind(' ', status.rfind(' ', at - 1) - 1);
  return std::stoul(status.substr(space == std::string::npos ? 0 : space + 1));
}

bool wait_for_lines(const std::string& path, std::size_t lines, double seconds) {
  const auto limit = Steady::now() + std::chrono::duration<double>(seconds);
  while (Steady::now() < limit) {
    const std::string text = read_file(path);
    // Counting LFs leaves out a row still being written; a file that is not there yet reads as
    // empty.
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TempFolder::TempFolder() {
  char pattern[] = "/tmp/orphy-command-test-XXXXXX";
  if (mkdtemp(pattern)) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

OrphyProcess::OrphyProcess(const Launch& launch) {
  char pattern[] = "/tmp/orphy-process-XXXXXX";
  if (!mkdtemp(pattern)) return;
  folder_ = pattern;
  std::vector<std::string> argv = program_command();
  const std::vector<std::string> args = arguments_for_program(launch.args);
  const std::vector<std::string> environment = environment_for_program(launch.environment);
  argv.insert(argv.end(), args.begin(), args.end());
  if (!launch.shell_prefix.empty()) {
    // The shell gets the program as $0 and its arguments as $@, so none needs quoting again, and
    // exec keeps the pid, so signal() reaches the program and not a shell.
    std::string script = launch.shell_prefix + "exec \"$0\" \"$@\"";
    argv.insert(argv.begin(), {"/bin/sh", "-c", script});
  }
  int terminal_slave = -1;
  if (launch.stderr_terminal && openpty(&terminal_, &terminal_slave, nullptr, nullptr, nullptr) != 0) terminal_ = -1;
  pid_ = fork();
  if (pid_ == 0) {
    // Set here and again by the parent, so the group exists whichever runs first; kill(-pid_)
    // relies on it.
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open((folder_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = terminal_slave >= 0 ? terminal_slave : open((folder_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    unsetenv("ORPHY_PORT");
    // putenv keeps the pointer, hence the copies. As this follows unsetenv, a launch can still set
    // ORPHY_PORT itself.
    for (const std::string& variable : environment) putenv(strdup(variable.c_str()));
    std::vector<char*> pointers;
    for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  if (pid_ > 0) setpgid(pid_, pid_);
  if (terminal_slave >= 0) close(terminal_slave);
}

OrphyProcess::~OrphyProcess() {
  if (pid_ > 0) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) close(terminal_);
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

void OrphyProcess::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

void OrphyProcess::drain_terminal() {
  if (terminal_ < 0) return;
  for (;;) {
    pollfd readable{terminal_, POLLIN, 0};
    // A zero timeout never blocks. wait() comes here each round because a child that fills the
    // terminal's buffer would stall.
    if (poll(&readable, 1, 0) <= 0) return;
    char buffer[4096];
    const ssize_t got = read(terminal_, buffer, sizeof buffer);
    if (got <= 0) return;
    terminal_text_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string OrphyProcess::err_so_far() const {
  return terminal_ >= 0 ? terminal_text_ : read_file(folder_ + "/err");
}

Ended OrphyProcess::wait(double seconds) {
  Ended ended;
  const auto limit = Steady::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (pid_ > 0) {
    drain_terminal();
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (Steady::now() >= limit) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ended.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  drain_terminal();
  // After a time-out signal stays 0, so the SIGKILL sent above cannot pass for one the test sent.
  if (!ended.timed_out) {
    if (WIFEXITED(status)) ended.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  }
  ended.out = read_file(folder_ + "/out");
  ended.err = err_so_far();
  return ended;
}

Ended run_orphy(const std::vector<std::string>& args, double seconds) {
  OrphyProcess process(Launch{args, {}, false, {}});
  return process.wait(seconds);
}

}  // namespace orphy::command_tests
