#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "lib/recording/stop_signal.h"

namespace orphy::recording {

StopSignal::StopSignal() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    handles_[0] = ends[0];
    handles_[1] = ends[1];
  }
  // poll's own time-out is stretched by a thousandth of its length (1 ms on
  // a 1 s wait); a timer keeps the thread's 50 us slack.
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
}

StopSignal::~StopSignal() {
  for (const std::intptr_t handle : handles_)
    if (handle >= 0) close(static_cast<int>(handle));
  if (timer_ >= 0) close(timer_);
}

void StopSignal::raise() {
  raised_.store(true, std::memory_order_release);
  if (handles_[1] < 0) return;
  const char byte = 1;
  // A full pipe already wakes the waiter; nothing else can go wrong here.
  const ssize_t ignored = write(static_cast<int>(handles_[1]), &byte, 1);
  (void)ignored;
}

void StopSignal::reset() {
  raised_.store(false, std::memory_order_release);
  if (handles_[0] < 0) return;
  char bytes[64];
  while (read(static_cast<int>(handles_[0]), bytes, sizeof bytes) > 0) {
  }
}

void StopSignal::wait(double seconds) {
  if (raised() || !(seconds > 0)) return;
  timespec limit{};
  limit.tv_sec = static_cast<time_t>(seconds);
  limit.tv_nsec = static_cast<long>((seconds - static_cast<double>(limit.tv_sec)) * 1e9);
  if (limit.tv_nsec >= 1000000000L) limit.tv_nsec = 999999999L;
  if (handles_[0] < 0) {
    // No pipe (descriptors exhausted): the flag is still looked at each wake.
    nanosleep(&limit, nullptr);
    return;
  }
  pollfd watched[2] = {{static_cast<int>(handles_[0]), POLLIN, 0}, {timer_, POLLIN, 0}};
  const itimerspec once{{0, 0}, limit};
  if (timer_ < 0 || timerfd_settime(timer_, 0, &once, nullptr) != 0) {
    ppoll(watched, 1, &limit, nullptr);
    return;
  }
  // EINTR simply returns: the caller looks at the clock and the flag again.
  if (poll(watched, 2, -1) > 0 && (watched[1].revents & POLLIN)) {
    std::uint64_t expirations = 0;
    const ssize_t ignored = read(timer_, &expirations, sizeof expirations);
    (void)ignored;
  }
}

}  // namespace orphy::recording
