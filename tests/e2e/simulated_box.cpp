/*
 * Starts an orphy-box child process, waits for its ready line and reads back what it has recorded
 * in files. The constructor makes a folder, forks, and gathers the box's output in log_; a failed
 * system call or a missing ready line leaves a text in problem_, so a test checks ready() before
 * it goes on. received() sends a marker down the line before it trusts the transcript, while
 * state() reads its file as it stands. The destructor ends the process first and removes the
 * folder after.
 */
#include "tests/e2e/simulated_box.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace orphy::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto ready_limit = 10s;
constexpr auto marker_limit = 5s;
constexpr auto stop_limit = 3s;

// Written to the line by the test itself after a program has ended; no
// command starts with it, and the box keeps it in its transcript like any
// byte, so its arrival shows that everything before it has been recorded.
constexpr char marker[] = "\x02" "e2e-marker\r";

// The transcript keeps the marker of each earlier received() call, so all of them are cut out, not
// just the last: "XEA 0\r" followed by two markers gives "XEA 0\r".
std::string without_markers(std::string bytes) {
  const std::string mark = marker;
  for (size_t at; (at = bytes.find(mark)) != std::string::npos;) bytes.erase(at, mark.size());
  return bytes;
}

}  // namespace

// A file that is missing or cannot be opened reads as an empty string, with no error raised.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

SimulatedBox::SimulatedBox(std::string link, std::vector<std::string> options)
    : link_(std::move(link)) {
  char pattern[] = "/tmp/orphy-e2e-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    problem_ = std::string("mkdtemp: ") + strerror(errno);
    return;
  }
  // Set only once the folder exists, because the destructor removes whatever folder_ names.
  folder_ = pattern;
  transcript_path_ = folder_ + "/transcript";
  state_path_ = folder_ + "/state";

  std::vector<std::string> argv = {ORPHY_E2E_BOX, "--link", link_, "--transcript", transcript_path_,
                                   "--state", state_path_, "--quiet"};
  argv.insert(argv.end(), options.begin(), options.end());
  // These pointers lead into the strings of argv, so argv must be complete before they are taken
  // and must not change until the fork; execv needs the closing null.
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);

  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    problem_ = std::string("pipe: ") + strerror(errno);
    return;
  }
  const std::string err_path = folder_ + "/stderr";
  pid_ = fork();
  if (pid_ == 0) {
    int null_in = open("/dev/null", O_RDONLY);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null_in, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execv(args[0], args.data());
    dprintf(STDERR_FILENO, "cannot start %s: %s\n", args[0], strerror(errno));
    _exit(127);
  }
  // With the parent's copy of the write end closed, read returns 0 once the box has ended, which
  // is how the loop below notices an early death.
  close(out_pipe[1]);
  out_fd_ = out_pipe[0];
  if (pid_ < 0) {
    problem_ = std::string("fork: ") + strerror(errno);
    return;
  }

  const Clock::time_point deadline = Clock::now() + ready_limit;
  const std::string ready_line = "orphy-box: ready ";
  while (Clock::now() < deadline) {
    pollfd fd = {out_fd_, POLLIN, 0};
    poll(&fd, 1, 50);
    char buffer[512];
    ssize_t n = read(out_fd_, buffer, sizeof buffer);
    if (n > 0) log_.append(buffer, static_cast<size_t>(n));
    size_t at = log_.find(ready_line);
    // The ready line may arrive in pieces, so it counts only when its newline is in log_ too.
    if (at != std::string::npos && log_.find('\n', at) != std::string::npos) {
      ready_ = true;
      fcntl(out_fd_, F_SETFL, O_NONBLOCK);
      return;
    }
    if (n == 0) break;  // the box ended before it was ready
  }
  problem_ = "orphy-box gave no ready line; its output: '" + log_ + "', its errors: '" +
             read_file(err_path) + "'";
}

SimulatedBox::~SimulatedBox() {
  stop();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

// Safe to repeat: pid_ and out_fd_ go back to -1 once dealt with. SIGTERM gives the box up to
// stop_limit to end by itself; after that SIGKILL ends it, and the blocking waitpid leaves no
// zombie.
void SimulatedBox::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const Clock::time_point deadline = Clock::now() + stop_limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
  }
  if (out_fd_ >= 0) {
    close(out_fd_);
    out_fd_ = -1;
  }
}

std::string SimulatedBox::received() {
  int fd = open(link_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return read_file(transcript_path_);  // the box is gone: take what it kept
  const std::string mark = marker;
  (void)!write(fd, mark.data(), mark.size());
  close(fd);

  const Clock::time_point deadline = Clock::now() + marker_limit;
  for (;;) {
    std::string bytes = read_file(transcript_path_);
    // The size test must come first: on a transcript shorter than the marker the unsigned
    // subtraction would wrap round.
    if (bytes.size() >= mark.size() && bytes.compare(bytes.size() - mark.size(), mark.size(), mark) == 0) {
      return without_markers(bytes);
    }
    // When the marker does not arrive in time, what has been recorded is returned, so the test's
    // comparison decides.
    if (Clock::now() >= deadline) return without_markers(bytes);
    std::this_thread::sleep_for(5ms);
  }
}

std::string SimulatedBox::state() const { return read_file(state_path_); }

}  // namespace orphy::e2e
