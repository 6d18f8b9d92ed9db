/*
 * Starts a program in a process group of its own and collects its output through two pipes until
 * it exits or its time is up. The parent alternates between draining the pipes and asking whether
 * the child has ended, so neither a full pipe nor a silent child can hold it up. How the run ended
 * is then sorted into an exit code, a signal or a time-out.
 */
#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace orphy::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the strings of `texts`, which must outlive them unchanged; exec needs the
// closing null.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Reads what is waiting without blocking; false once the writers are gone.
bool drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

std::string ChildResult::describe() const {
  // Asked first: a killed run keeps exit_code -1 and signal 0, and would otherwise read as "exit
  // -1".
  if (timed_out) return "killed after the time limit";
  if (signal != 0) return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  return "exit " + std::to_string(exit_code);
}

std::vector<std::string> environment_without_locale() {
  std::vector<std::string> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    if (text.rfind("LANG=", 0) == 0 || text.rfind("LANGUAGE=", 0) == 0 || text.rfind("LC_", 0) == 0) {
      continue;
    }
    kept.push_back(text);
  }
  return kept;
}

ChildResult run_child(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      std::chrono::milliseconds limit) {
  ChildResult result;
  int out_pipe[2];
  int err_pipe[2];
  // The close-on-exec flag drops the pipe ends at exec, while the dup2 copies on 1 and 2 do not
  // inherit it and stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.err = std::string("pipe: ") + strerror(errno);
    return result;
  }
  std::vector<char*> args = c_strings(argv);
  std::vector<char*> env = c_strings(environment);

  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    // The program is looked up in the caller's PATH, not in one given in `env`.
    execvpe(args[0], args.data(), env.data());
    // Reached only when exec fails; the message arrives in result.err with exit code 127.
    dprintf(STDERR_FILENO, "cannot start %s: %s\n", args[0], strerror(errno));
    _exit(127);
  }
  // Also from this side, so that the group exists before any kill below.
  if (pid > 0) setpgid(pid, pid);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    result.err = std::string("fork: ") + strerror(errno);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }
  fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);

  // Wait for the process, not for the end of its output: a helper it leaves
  // behind (wineserver) may hold the pipes open for a while.
  const Clock::time_point deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    poll(fds, 2, 20);
    drain(out_pipe[0], result.out);
    drain(err_pipe[0], result.err);
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (Clock::now() >= deadline) {
      // A negative pid addresses the whole group.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
  }
  // Output written between the last drain and the exit is still in the pipes.
  drain(out_pipe[0], result.out);
  drain(err_pipe[0], result.err);
  close(out_pipe[0]);
  close(err_pipe[0]);

  if (!result.timed_out) {
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace orphy::e2e
