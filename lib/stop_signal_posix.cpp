#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "lib/stop_signal.h"

namespace orphy::recording {

StopSignal::StopSignal() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    handles_[0] = ends[0];
    handles_[1] = ends[1];
  }
}

StopSignal::~StopSignal() {
  for (const std::intptr_t handle : handles_)
    if (handle >= 0) close(static_cast<int>(handle));
}

void StopSignal::raise() {
  raised_.store(true, std::memory_order_release);
  if (handles_[1] < 0) return;
  const char byte = 1;
  // A full pipe already wakes the waiter; nothing else can go wrong here.
  const ssize_t ignored = write(static_cast<int>(handles_[1]), &byte, 1);
  (void)ignored;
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
  pollfd readable{static_cast<int>(handles_[0]), POLLIN, 0};
  // EINTR simply returns: the caller looks at the clock and the flag again.
  ppoll(&readable, 1, &limit, nullptr);
}

}  // namespace orphy::recording
