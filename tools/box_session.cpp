/*
 * Runs the box as a single-threaded loop around ppoll. Starting up opens the files, blocks the
 * signals and plugs the terminal in. Each round of the loop then carries out a due pull or replug,
 * lets the sender write what is due, sleeps until a byte, a signal or the nearest deadline, and
 * handles what came. Received bytes become lines and lines become commands, which change the state
 * and queue their answers for a later round. Times are seconds on one steady clock, so they can be
 * compared and subtracted throughout.
 */
#include "tools/box_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "tools/answers.h"
#include "tools/box_commands.h"
#include "tools/box_log.h"
#include "tools/box_state.h"
#include "tools/escapes.h"
#include "tools/line_receiver.h"
#include "tools/line_sender.h"
#include "tools/misbehaviour.h"
#include "tools/pseudo_terminal.h"

namespace orphy::box {
namespace {

// A vanishing box gives a program time to read the half answer, since the
// pseudo-terminal discards unread bytes when it closes. Bytes just written
// may not have reached the slave's queue yet, and an empty queue cannot tell
// "read already" from "not there yet": hence a grace time before looking.
constexpr double vanish_grace_seconds = 0.2;
// Counted from the same start as the grace time, not added to it.
constexpr double vanish_read_limit_seconds = 2.0;
// Retry period while the line takes nothing (no program reads the slave).
constexpr double blocked_retry_seconds = 0.05;

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A deadline already past gives a zero timeout, so ppoll returns at once instead of failing on a
// negative time. The negated test catches NaN too. 0.25 becomes 0 s and 250000000 ns.
timespec to_timespec(double seconds) {
  if (!(seconds > 0)) return {};
  timespec t{};
  t.tv_sec = static_cast<time_t>(seconds);
  t.tv_nsec = static_cast<long>((seconds - static_cast<double>(t.tv_sec)) * 1e9);
  return t;
}

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "orphy-box: %s\n", message.c_str());
  return code;
}

// Keeps a reference to the options, which therefore have to outlive the session. The links listed
// in placed_links_ are the ones to remove again, whether by a pull, a vanish or the destructor.
class BoxSession {
 public:
  explicit BoxSession(const BoxOptions& options)
      : options_(options), receiver_(options.pace_baud), sender_(options.pace_baud), random_(std::random_device{}()) {}
  ~BoxSession() { shut_down(); }

  int start();
  int run();

 private:
  void shut_down();
  bool plug_in(std::string& error);
  void unplug();
  std::optional<double> next_plug_change() const;
  bool handle_signals();  // false: time to stop
  void receive();
  void handle_line(const std::string& line, double received_at);
  void vanish();

  const BoxOptions& options_;
  PseudoTerminal terminal_;
  std::vector<std::string> placed_links_;
  int transcript_ = -1;
  int signals_ = -1;
  // Origin of the live values and of --unplug-after; a replug does not reset it.
  double started_at_ = now_seconds();
  bool plugged_ = false;
  double unplugged_at_ = 0;
  // Counts pulls by time and by signal alike, so a pull by signal also cancels a timed one still
  // to come.
  int unplugs_ = 0;
  LineReceiver receiver_;
  BoxState state_;
  LineSender sender_;
  std::mt19937 random_;
};

// Returns 0 or the exit code. The files are checked before the terminal is opened, so a refused
// path leaves no link behind.
int BoxSession::start() {
  if (!options_.transcript_path.empty()) {
    transcript_ = open(options_.transcript_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (transcript_ < 0)
      return fail(2, "cannot write the transcript " + options_.transcript_path + ": " + std::strerror(errno));
  }
  if (!options_.state_path.empty()) {
    const std::filesystem::path folder = std::filesystem::path(options_.state_path).parent_path();
    // A bare file name has an empty parent path, so the current folder is tested instead.
    if (access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
      return fail(2, "cannot write the state file " + options_.state_path + ": " + std::strerror(errno));
  }

  sigset_t handled;
  sigemptyset(&handled);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&handled, signal_number);
  if (options_.unplug_on_signal) sigaddset(&handled, SIGUSR2);
  // Blocking has to come before signalfd: an unblocked SIGTERM would end the process by its
  // default action, with the links left in place.
  sigprocmask(SIG_BLOCK, &handled, nullptr);
  // With the signal ignored, a log reader that has gone away shows up as a failed write instead of
  // killing the box.
  signal(SIGPIPE, SIG_IGN);
  signals_ = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);

  std::string error;
  // rfind from position 0 is a test for the beginning of the text. Failing to get a terminal exits
  // with 1, anything else, such as a link that cannot be placed, with 2.
  if (!plug_in(error)) return fail(error.rfind("posix_openpt", 0) == 0 ? 1 : 2, error);
  print_line("orphy-box: ready " + terminal_.slave_path);
  return 0;
}

bool BoxSession::plug_in(std::string& error) {
  if (!open_pseudo_terminal(terminal_, error)) return false;
  for (const std::string& link : options_.links) {
    if (std::string problem = place_link(link, terminal_.slave_path); !problem.empty()) {
      error = std::move(problem);
      return false;
    }
    // Recorded one by one, so that when a later link fails, shut_down still removes those already
    // made.
    placed_links_.push_back(link);
  }
  plugged_ = true;
  return true;
}

// The cable pulled: the links go, and the closed master leaves an open
// slave with a hang-up, as a USB adapter pulled out leaves its device.
void BoxSession::unplug() {
  for (const std::string& link : placed_links_) remove_link(link, terminal_.slave_path);
  placed_links_.clear();
  close_pseudo_terminal(terminal_);
  // Fresh objects drop a half-received command and the answers still queued. state_ is left alone,
  // so levels and outputs survive the pull.
  receiver_ = LineReceiver(options_.pace_baud);
  sender_ = LineSender(options_.pace_baud);
  plugged_ = false;
  unplugged_at_ = now_seconds();
  ++unplugs_;
  if (!options_.quiet) log_line("orphy-box: unplugged");
}

// With --unplug-after 5000 and --replug-after 2000 the pull falls at 5 s and the return 2 s after
// it. The count is then 1, so no second timed pull follows. Empty means nothing is scheduled.
std::optional<double> BoxSession::next_plug_change() const {
  if (plugged_ && unplugs_ == 0 && options_.unplug_after_seconds)
    return started_at_ + *options_.unplug_after_seconds;
  if (!plugged_ && options_.replug_after_seconds) return unplugged_at_ + *options_.replug_after_seconds;
  return std::nullopt;
}

// Runs twice after a vanish, once there and once in the destructor. The cleared list and the -1
// values keep the second run from closing a descriptor again.
void BoxSession::shut_down() {
  for (const std::string& link : placed_links_) remove_link(link, terminal_.slave_path);
  placed_links_.clear();
  close_pseudo_terminal(terminal_);
  if (transcript_ >= 0) close(transcript_);
  if (signals_ >= 0) close(signals_);
  transcript_ = signals_ = -1;
}

bool BoxSession::handle_signals() {
  signalfd_siginfo info{};
  // One wake-up may stand for several signals, so the queue is read until it is empty; the
  // non-blocking descriptor ends the loop.
  while (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGUSR2) {
      if (plugged_) unplug();
      continue;
    }
    if (info.ssi_signo != SIGUSR1) return false;
    std::string text = state_.text();
    text.pop_back();  // print_line adds the last newline
    print_line(text);
  }
  return true;
}

void BoxSession::receive() {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(terminal_.master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    const std::string_view bytes(buffer, static_cast<std::size_t>(got));
    if (transcript_ >= 0) {
      // Written before the lines are handled, so the bytes are on record before their answer is
      // queued. A failed write drops the rest of this chunk and the box carries on.
      for (std::string_view rest = bytes; !rest.empty();) {
        const ssize_t kept = write(transcript_, rest.data(), rest.size());
        if (kept < 0 && errno == EINTR) continue;
        if (kept <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(kept));
      }
    }
    for (const ReceivedLine& received : receiver_.feed(bytes, now_seconds())) handle_line(received.line, received.at);
  }
}

// At a paced rate `received_at` may lie ahead: the answer waits for the
// command to have crossed the line.
void BoxSession::handle_line(const std::string& line, double received_at) {
  const BoxCommand command = classify_command(line);
  if (!options_.quiet && !line.empty()) log_line("orphy-box: received " + encode_escapes(line));
  // apply stands first in the chain so that the state changes even without a state file. A failed
  // write is only reported.
  if (state_.apply(command) && !options_.state_path.empty() && !write_state_file(options_.state_path, state_))
    std::fprintf(stderr, "orphy-box: cannot write the state file %s\n", options_.state_path.c_str());
  // Live values are taken for the moment the command arrived, not for when the answer leaves.
  // Other commands pass on an empty answer, because the sending plan still has to see them, as for
  // an echo.
  const Answer answer = is_read_command(command) ? answer_for(options_, state_, command, received_at - started_at_) : Answer{};
  sender_.add(plan_sending(options_, command, answer, received_at, random_));
}

void BoxSession::vanish() {
  const double start = now_seconds();
  // Bytes read after 0.05 s still mean a wait of 0.2 s; bytes never read end it at 2 s.
  const auto waiting = [&](double now) {
    return now < start + vanish_grace_seconds ||
           (unread_by_slave(terminal_) > 0 && now < start + vanish_read_limit_seconds);
  };
  while (waiting(now_seconds())) {
    const timespec pause = to_timespec(0.001);
    nanosleep(&pause, nullptr);
  }
  if (!options_.quiet) log_line("orphy-box: vanished");
  shut_down();
}

int BoxSession::run() {
  for (;;) {
    if (const auto change = next_plug_change(); change && now_seconds() >= *change) {
      if (plugged_) {
        unplug();
      } else {
        std::string error;
        if (!plug_in(error)) return fail(1, "cannot plug in again: " + error);
        if (!options_.quiet) log_line("orphy-box: plugged in again " + terminal_.slave_path);
      }
    }
    const double now = now_seconds();
    if (!plugged_) {
      // Asked again because the pull just above may have scheduled a replug.
      const auto change = next_plug_change();
      timespec timeout = to_timespec(change ? *change - now : 3600.0);
      pollfd signals{signals_, POLLIN, 0};
      if (ppoll(&signals, 1, &timeout, nullptr) < 0 && errno != EINTR)
        return fail(1, std::string("ppoll: ") + std::strerror(errno));
      if ((signals.revents & POLLIN) && !handle_signals()) return 0;
      continue;
    }
    const LineSender::Progress progress = sender_.pump(terminal_.master, now);
    if (progress == LineSender::Progress::vanish) {
      vanish();
      return 0;
    }
    const bool blocked = progress == LineSender::Progress::blocked;
    const auto due = sender_.next_due();
    timespec timeout{};
    const timespec* wait = nullptr;  // no limit: only a byte or a signal wakes the box
    // Blocked is tested before the due time, which may already have passed: its zero timeout would
    // make the loop spin.
    if (blocked) {
      timeout = to_timespec(blocked_retry_seconds);
      wait = &timeout;
    } else if (due) {
      timeout = to_timespec(*due - now);
      wait = &timeout;
    }
    // The nearest deadline wins: with a byte due in 3 s and a pull in 1 s the wait is 1 s. Without
    // a wait the timeout is still zero, so that case is tested first.
    if (const auto change = next_plug_change();
        change && (!wait || *change - now < static_cast<double>(timeout.tv_sec) + timeout.tv_nsec * 1e-9)) {
      timeout = to_timespec(*change - now);
      wait = &timeout;
    }
    pollfd watched[2] = {
        {terminal_.master, static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0},
        {signals_, POLLIN, 0},
    };
    if (ppoll(watched, 2, wait, nullptr) < 0 && errno != EINTR) return fail(1, std::string("ppoll: ") + std::strerror(errno));
    if ((watched[1].revents & POLLIN) && !handle_signals()) return 0;
    if (!plugged_) continue;  // pulled by a signal: the old master is closed
    if (watched[0].revents & POLLIN) {
      receive();
    } else if (watched[0].revents & (POLLHUP | POLLERR)) {
      // Not expected while the box holds the slave; never spin on it.
      const timespec pause = to_timespec(blocked_retry_seconds);
      nanosleep(&pause, nullptr);
    }
  }
}

}  // namespace

// The session is destroyed on both ways out, so the links go after a failed start as well.
int run_box(const BoxOptions& options) {
  BoxSession session(options);
  if (const int failed = session.start(); failed != 0) return failed;
  return session.run();
}

}  // namespace orphy::box
