/*
 * Stages two kinds of trouble around a run: a standard output that cannot be written to, and a
 * port that another process owns. run_with_broken_output prepares the output before the fork,
 * hands it to the child as descriptor 1, then collects standard error until the child ends or its
 * time is up. PortHolder forks a process that locks the port and talks to it over two pipes: one
 * byte on the first says the port is held, and closing the second lets it go.
 */
#include "tests/e2e/staged_faults.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace orphy::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto native_limit = 20s;
constexpr auto wine_limit = 60s;
constexpr int holder_ready_limit_ms = 5000;
constexpr int holder_release_limit_ms = 5000;

// The pointers lead into `texts`, which must outlive them and stay unchanged until exec.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The standard output the child gets, or -1 for none; the parent's own copy
// of it is closed once the child has started.
int broken_output(BrokenOutput how, std::string& problem) {
  switch (how) {
    case BrokenOutput::closed:
      return -1;
    case BrokenOutput::reader_gone: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) break;
      // With no reader left, a write raises SIGPIPE or, where that signal is ignored, fails with
      // EPIPE.
      close(ends[0]);
      return ends[1];
    }
    case BrokenOutput::hung_up_terminal: {
      const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) break;
      // The slave has to be opened while the master still exists; O_NOCTTY keeps it from becoming
      // the test's controlling terminal.
      const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
      close(master);  // the terminal's other side is gone before the run starts
      if (slave < 0) break;
      return slave;
    }
  }
  problem = std::string("cannot stage the output: ") + std::strerror(errno);
  // Kept apart from -1, which is a valid result: the caller gives up on -2 but runs the child
  // without standard output on -1.
  return -2;
}

}  // namespace

ChildResult run_with_broken_output(Platform platform, int port, BrokenOutput how,
                                   const std::vector<std::string>& args) {
  ChildResult result;
  auto [argv, environment] = driver_command(platform, port, Separator::point, args);

  const int output = broken_output(how, result.err);
  if (output == -2) return result;
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    if (output >= 0) close(output);
    return result;
  }
  std::vector<char*> c_argv = c_strings(argv);
  std::vector<char*> c_env = c_strings(environment);

  const pid_t pid = fork();
  if (pid == 0) {
    // A process group of its own lets the timeout below also kill processes that the program
    // started and that stayed in the group.
    setpgid(0, 0);
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    if (output >= 0) {
      dup2(output, STDOUT_FILENO);
    } else {
      // Must come after /dev/null is opened: open takes the lowest free number and would otherwise
      // put it on descriptor 1.
      close(STDOUT_FILENO);
    }
    dup2(err_pipe[1], STDERR_FILENO);
    execvpe(c_argv[0], c_argv.data(), c_env.data());
    dprintf(STDERR_FILENO, "cannot start %s: %s\n", c_argv[0], std::strerror(errno));
    _exit(127);
  }
  if (output >= 0) close(output);
  close(err_pipe[1]);
  if (pid < 0) {
    result.err = std::string("fork: ") + std::strerror(errno);
    close(err_pipe[0]);
    return result;
  }
  // Without this the inner read loop would block once the pipe is empty, and neither waitpid nor
  // the deadline would get its turn.
  fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);

  const Clock::time_point deadline = Clock::now() + (platform == Platform::native ? native_limit : wine_limit);
  int status = 0;
  char buffer[4096];
  for (;;) {
    pollfd readable{err_pipe[0], POLLIN, 0};
    poll(&readable, 1, 20);
    // Emptied on every pass, since a child that fills the pipe would block in its write and never
    // end.
    for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;) result.err.append(buffer, static_cast<size_t>(n));
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (Clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
  }
  close(err_pipe[0]);
  // After a timeout the status only tells of the SIGKILL sent here, so exit_code and signal are
  // left as they were.
  if (!result.timed_out) {
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  return result;
}

PortHolder::PortHolder(const std::string& path) {
  int ready[2];
  int release[2];
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) {
    problem_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // Only the test's end of the release pipe may keep the holder holding.
    close(ready[0]);
    close(release[1]);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // Any refusal ends the holder without a byte on the ready pipe. LOCK_NB makes a port that is
    // already locked fail at once instead of waiting.
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) _exit(1);
    (void)!write(ready[1], "h", 1);
    char ignored;
    (void)!read(release[0], &ignored, 1);  // until the test closes its end
    // Exclusive mode belongs to the terminal, not to this descriptor, so it is lifted explicitly;
    // the flock goes when the descriptor closes.
    ioctl(fd, TIOCNXCL);
    _exit(0);
  }
  // Were this copy left open, a holder that exits early would not show as end of file, and the
  // poll below would run its full time.
  close(ready[1]);
  close(release[0]);
  release_fd_ = release[1];
  if (pid_ < 0) {
    problem_ = std::string("fork: ") + std::strerror(errno);
    close(ready[0]);
    return;
  }
  pollfd answer{ready[0], POLLIN, 0};
  char byte = 0;
  // poll also returns 1 on a hang-up, so only the byte itself proves that the port is held.
  holding_ = poll(&answer, 1, holder_ready_limit_ms) == 1 && read(ready[0], &byte, 1) == 1;
  if (!holding_) problem_ = "the holder could not open and lock " + path;
  close(ready[0]);
}

PortHolder::~PortHolder() {
  if (release_fd_ >= 0) close(release_fd_);
  // No child was started, and kill with a pid of -1 would reach every process the test may signal.
  if (pid_ <= 0) return;
  // The holder leaves as soon as its release pipe closes; one that does not
  // must not hold the suite until ctest's limit.
  int status = 0;
  // 500 tries of 10 ms make about 5 s. A non-zero waitpid means that the holder is reaped or that
  // there is no child to wait for.
  for (int waited_ms = 0; waited_ms < holder_release_limit_ms; waited_ms += 10) {
    if (waitpid(pid_, &status, WNOHANG) != 0) return;
    usleep(10 * 1000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
}

}  // namespace orphy::e2e
