/*
 * Runs the box as a child process and gives the tests its output, exit code and files. Both ways
 * of running it fork through start_box, which puts stdout and stderr on pipes; take_output then
 * drains these with a time limit, and wait_exit_code reaps the child. A RunningBox counts as ready
 * only once the box has printed its ready line, which also carries the slave path. Its destructor
 * ends the process before it removes the temporary folder that process works in.
 */
#include "tests/box/box_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace orphy::box_tests {
namespace {

using Steady = std::chrono::steady_clock;

struct Started {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

Started start_box(const std::vector<std::string>& args) {
  std::vector<std::string> argv{ORPHY_BOX};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // The pointers refer into the strings of argv, so argv must not grow or change after this loop.
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  int out[2];
  int err[2];
  // Close-on-exec keeps the raw pipe ends out of this box and of later children. The copies made
  // by dup2 do not inherit the flag, so stdout and stderr survive execv.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execv(pointers[0], pointers.data());
    // Reached only when execv fails. _exit skips the exit handlers and the buffered output that
    // the child copied from the test program.
    _exit(127);
  }
  // The parent has to give up its write ends, or its reads would never see the end of the output.
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0]};
}

// Appends what fd has to `into`, waiting up to `seconds` for the first part.
// False once the other end has closed.
bool take_output(int fd, std::string& into, double seconds) {
  pollfd readable{fd, POLLIN, 0};
  // A timeout counts as still open. A closed pipe wakes poll as well, and the read then returns 0,
  // which is reported as false.
  if (poll(&readable, 1, static_cast<int>(seconds * 1000)) <= 0) return true;
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) into.append(buffer, static_cast<std::size_t>(got));
  return got > 0 || (got < 0 && errno == EINTR);
}

int wait_exit_code(pid_t pid, double seconds) {
  const auto limit = Steady::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Steady::now() >= limit) {
      // A box that outlives its limit is killed and reaped, so no zombie stays behind; the result
      // is -1, as for a death by signal.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

Finished run_box_to_end(const std::vector<std::string>& args) {
  Finished finished;
  const Started box = start_box(args);
  if (box.pid <= 0) return finished;
  const auto limit = Steady::now() + std::chrono::seconds(5);
  bool out_open = true;
  bool err_open = true;
  // Both pipes are read in turn, so the box cannot get stuck on a full stderr while the test waits
  // for stdout.
  while ((out_open || err_open) && Steady::now() < limit) {
    if (out_open) out_open = take_output(box.out, finished.out, 0.05);
    if (err_open) err_open = take_output(box.err, finished.err, 0.05);
  }
  close(box.out);
  close(box.err);
  finished.exit_code = wait_exit_code(box.pid, 1.0);
  return finished;
}

RunningBox::RunningBox(std::vector<std::string> options, bool quiet) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/orphy-box-test-XXXXXX";
  if (!mkdtemp(pattern)) {
    problem_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  folder_ = pattern;
  link_ = folder_ + "/ports/com2";
  options.insert(options.begin(), {"--link", link_, "--transcript", folder_ + "/transcript", "--state",
                                   folder_ + "/state"});
  if (quiet) options.push_back("--quiet");
  const Started box = start_box(options);
  pid_ = box.pid;
  out_ = box.out;
  err_ = box.err;
  if (pid_ <= 0) {
    problem_ = "could not start the box";
    return;
  }
  const std::string ready_line = "orphy-box: ready ";
  const auto limit = Steady::now() + std::chrono::seconds(10);
  while (Steady::now() < limit) {
    const bool open = take_output(out_, printed_, 0.05);
    const auto at = printed_.find(ready_line);
    // The line may come in pieces, so the path is cut out only once its newline is there. For
    // "orphy-box: ready /dev/pts/7" the prefix has 17 characters and the newline is at 27, which
    // leaves a path of 10.
    const auto end = at == std::string::npos ? at : printed_.find('\n', at);
    if (end != std::string::npos) {
      slave_path_ = printed_.substr(at + ready_line.size(), end - at - ready_line.size());
      printed_.erase(0, end + 1);
      ready_ = true;
      return;
    }
    if (!open) break;
  }
  std::string errors;
  take_output(err_, errors, 0.0);
  problem_ = "no ready line; printed: '" + printed_ + "', errors: '" + errors + "'";
}

RunningBox::~RunningBox() {
  if (pid_ > 0) {
    // SIGTERM first lets the box finish by itself; wait_exit_code resorts to SIGKILL after 5 s.
    kill(pid_, SIGTERM);
    wait_exit_code(pid_, 5.0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::string RunningBox::transcript() const { return read_file(folder_ + "/transcript"); }
std::string RunningBox::state() const { return read_file(folder_ + "/state"); }

std::string RunningBox::output(double seconds) {
  take_output(out_, printed_, seconds);
  return printed_;
}

void RunningBox::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

int RunningBox::wait_for_end() {
  if (pid_ <= 0) return -1;
  const int code = wait_exit_code(pid_, 5.0);
  // The process is reaped and its number may be used again, so signal() and the destructor must
  // not send anything to it.
  pid_ = -1;
  return code;
}

}  // namespace orphy::box_tests
