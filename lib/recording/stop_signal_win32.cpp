#include <windows.h>

#include <cmath>

#include "lib/recording/stop_signal.h"

// Older mingw-w64 headers lack it; Windows 10 1803 and later know it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace orphy::recording {
namespace {

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

// handles_[0]: the stop's event; handles_[1]: the timer of the wait's end.
// timer_: 1 when that timer is a high-resolution one, 0 when the system
// only has the coarse kind (the timer period is then raised while waiting).
StopSignal::StopSignal() {
  handles_[0] = reinterpret_cast<std::intptr_t>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  timer_ = timer ? 1 : 0;
  if (!timer) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  handles_[1] = timer ? reinterpret_cast<std::intptr_t>(timer) : -1;
}

StopSignal::~StopSignal() {
  if (handles_[0]) CloseHandle(as_handle(handles_[0]));
  if (handles_[1] != -1) CloseHandle(as_handle(handles_[1]));
}

void StopSignal::raise() {
  raised_.store(true, std::memory_order_release);
  if (handles_[0]) SetEvent(as_handle(handles_[0]));
}

void StopSignal::reset() {
  raised_.store(false, std::memory_order_release);
  if (handles_[0]) ResetEvent(as_handle(handles_[0]));
}

void StopSignal::wait(double seconds) {
  if (raised() || !(seconds > 0)) return;
  const HANDLE stop = as_handle(handles_[0]);
  if (handles_[1] != -1) {
    // Relative due time, in 100 ns steps, rounded up.
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(std::ceil(seconds * 1e7));
    const HANDLE timer = as_handle(handles_[1]);
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
      // A coarse timer would wake up to one scheduler tick (15.6 ms) late.
      if (timer_ == 0) timeBeginPeriod(1);
      DWORD woken = WAIT_OBJECT_0 + 1;
      if (stop) {
        const HANDLE both[2] = {stop, timer};
        woken = WaitForMultipleObjects(2, both, FALSE, INFINITE);
      } else {
        WaitForSingleObject(timer, INFINITE);
      }
      if (timer_ == 0) timeEndPeriod(1);
      // A timer that fired needs nothing more (setting it again clears it);
      // one the stop outran must not fire into the next wait.
      if (woken != WAIT_OBJECT_0 + 1) CancelWaitableTimer(timer);
      return;
    }
  }
  const auto ms = static_cast<DWORD>(std::ceil(seconds * 1000.0));
  if (stop) {
    WaitForSingleObject(stop, ms);
  } else {
    Sleep(ms);
  }
}

}  // namespace orphy::recording
