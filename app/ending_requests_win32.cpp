// The console calls its handlers on a thread of its own. Closing the window
// ends the process once the handler returns (Windows allows about 5 s): the
// handler waits for the program to have ended its work.
#include <windows.h>

#include <algorithm>
#include <cmath>

#include "app/ending_requests.h"

namespace orphy::app {
namespace {

HANDLE requested = nullptr;  // set by a request
HANDLE finished = nullptr;   // set once the program no longer waits for requests

BOOL WINAPI take_request(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: case CTRL_BREAK_EVENT: case CTRL_CLOSE_EVENT: case CTRL_LOGOFF_EVENT: case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  SetEvent(requested);
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) WaitForSingleObject(finished, 4500);
  return TRUE;
}

}  // namespace

struct EndingRequests::Held {};

EndingRequests::EndingRequests() : held_(std::make_unique<Held>()) {
  if (!requested) requested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!finished) finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(requested);
  ResetEvent(finished);
  SetConsoleCtrlHandler(take_request, TRUE);
}

EndingRequests::~EndingRequests() {
  SetEvent(finished);
  SetConsoleCtrlHandler(take_request, FALSE);
}

void EndingRequests::wait(std::optional<double> seconds) {
  DWORD ms = INFINITE;
  if (seconds) ms = static_cast<DWORD>(std::clamp(std::ceil(*seconds * 1000), 0.0, 4e9));
  WaitForSingleObject(requested, ms);
}

bool someone_at_a_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) && GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
}

}  // namespace orphy::app
