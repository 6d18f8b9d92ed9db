// A stop that a signal handler may raise, and a wait that it ends at once.
#pragma once

#include <atomic>
#include <cstdint>

namespace orphy::recording {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Async-signal-safe and thread-safe: a lock-free flag and one write to
  // the waiter's descriptor.
  void raise();
  bool raised() const { return raised_.load(std::memory_order_acquire); }

  // Lowers the flag and empties the wake-up, for a new recording. Not while
  // anyone may raise or wait.
  void reset();

  // Sleeps up to `seconds`; returns early once raised.
  void wait(double seconds);

 private:
  std::atomic<bool> raised_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
  // posix: a non-blocking pipe (read end, write end); win32: the stop's
  // event in [0], the waitable timer of the wait's end in [1].
  std::intptr_t handles_[2] = {-1, -1};
  // posix: a timer descriptor for the wait's end; win32: 1 when [1] is a
  // high-resolution timer.
  int timer_ = -1;
};

}  // namespace orphy::recording
