// The console calls the handler on a thread of its own. Closing the window
// ends the process once the handler returns (Windows allows about 5 s), so
// that handler waits for the recording's end: the summary is printed first.
#include <windows.h>

#include <atomic>

#include "app/interrupt_stop.h"

namespace orphy::app {
namespace {

std::atomic<orphy_recording*> running{nullptr};
std::atomic<bool> interrupted{false};
HANDLE finished = nullptr;  // set by the destructor, once the summary is out

BOOL WINAPI stop_recording(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: case CTRL_BREAK_EVENT: case CTRL_CLOSE_EVENT: case CTRL_LOGOFF_EVENT: case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  interrupted.store(true);
  if (orphy_recording* recording = running.load()) orphy_record_stop(recording);
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && finished) WaitForSingleObject(finished, 4500);
  return TRUE;
}

}  // namespace

InterruptStopsRecording::InterruptStopsRecording(orphy_recording* recording) {
  if (!finished) finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(finished);
  running.store(recording);
  SetConsoleCtrlHandler(stop_recording, TRUE);
}

InterruptStopsRecording::~InterruptStopsRecording() {
  running.store(nullptr);
  SetEvent(finished);
  SetConsoleCtrlHandler(stop_recording, FALSE);
}

bool InterruptStopsRecording::happened() const { return interrupted.load(); }

}  // namespace orphy::app
