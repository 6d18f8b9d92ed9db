// Ctrl-C and its kin end a recording cleanly: the row in progress is
// finished, the file closed and the summary printed. POSIX: SIGINT and
// SIGTERM. Windows: Ctrl-C, Ctrl-Break and closing the console window.
// One of interrupt_stop_posix.cpp and interrupt_stop_win32.cpp is linked.
#pragma once

#include "orphy/orphy.h"

namespace orphy::app {

// While it lives, an interrupt stops `recording`; its destructor puts back
// what was there before. One at a time.
class InterruptStopsRecording {
 public:
  explicit InterruptStopsRecording(orphy_recording* recording);
  ~InterruptStopsRecording();
  InterruptStopsRecording(const InterruptStopsRecording&) = delete;
  InterruptStopsRecording& operator=(const InterruptStopsRecording&) = delete;

  // True once an interrupt has stopped the recording.
  bool happened() const;
};

}  // namespace orphy::app
