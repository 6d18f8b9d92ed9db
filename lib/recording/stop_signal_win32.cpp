#include <windows.h>

#include <cmath>

#include "lib/recording/stop_signal.h"

namespace orphy::recording {

StopSignal::StopSignal() {
  handles_[0] = reinterpret_cast<std::intptr_t>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

StopSignal::~StopSignal() {
  if (handles_[0]) CloseHandle(reinterpret_cast<HANDLE>(handles_[0]));
}

void StopSignal::raise() {
  raised_.store(true, std::memory_order_release);
  if (handles_[0]) SetEvent(reinterpret_cast<HANDLE>(handles_[0]));
}

void StopSignal::reset() {
  raised_.store(false, std::memory_order_release);
  if (handles_[0]) ResetEvent(reinterpret_cast<HANDLE>(handles_[0]));
}

void StopSignal::wait(double seconds) {
  if (raised() || !(seconds > 0)) return;
  const auto ms = static_cast<DWORD>(std::ceil(seconds * 1000.0));
  if (handles_[0]) {
    WaitForSingleObject(reinterpret_cast<HANDLE>(handles_[0]), ms);
  } else {
    Sleep(ms);
  }
}

}  // namespace orphy::recording
