// The port on the kernel32 serial calls. Only the open's result is looked
// at, to say why it failed; the calls go on as before on whatever handle it
// gave: on an invalid handle every later call fails quietly.
#include <windows.h>

#include <string>

#include "clock/clock.h"
#include "serial/port_backend.h"
#include "serial/serial_port.h"

namespace orphy {
namespace {

HANDLE handle_of(const PortHandle& port) { return reinterpret_cast<HANDLE>(port.system); }

PortOpenError error_kind(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: return PortOpenError::missing;
    // Windows answers "access denied" for a port that another program holds.
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: return PortOpenError::busy;
    default: return PortOpenError::other;
  }
}

std::string system_text(DWORD error) {
  char text[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                      text, sizeof text, nullptr);
  std::string words(text, length);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
  return words.empty() ? "system error " + std::to_string(error) : words;
}

PortOpenResult win32_open(PortHandle& port, const char* name, std::string_view mode_text, std::uint16_t timeout_ms) {
  // A second open must not leave the first handle holding the port.
  if (handle_of(port) != INVALID_HANDLE_VALUE) CloseHandle(handle_of(port));
  port.lost = false;
  const HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  PortOpenResult result;
  result.path = name;
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    result.error = error_kind(error);
    result.detail = system_text(error);
  }
  port.system = reinterpret_cast<std::intptr_t>(handle);
  SetupComm(handle, port_queue_size, port_queue_size);
  DCB control_block{};
  control_block.DCBlength = sizeof(DCB);
  if (!GetCommState(handle, &control_block) && handle != INVALID_HANDLE_VALUE) {
    // Opened, yet no serial device: a file, or under Wine a COM name whose
    // device is missing (a handle of no file type). The handle stays, as
    // every other open result leaves it, for the one-shot programs.
    result.error = GetFileType(handle) == FILE_TYPE_UNKNOWN ? PortOpenError::missing : PortOpenError::not_serial;
    result.detail = result.error == PortOpenError::missing ? "no device behind this port name" : "not a serial device";
  }
  // BuildCommDCBA reads up to the first NUL; the copy guarantees there is one.
  const std::string mode(mode_text);
  BuildCommDCBA(mode.c_str(), &control_block);
  SetCommState(handle, &control_block);
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = 0;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = timeout_ms;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = timeout_ms;
  SetCommTimeouts(handle, &timeouts);
  return result;
}

bool is_open(const PortHandle& port) { return handle_of(port) != INVALID_HANDLE_VALUE; }

void win32_write(PortHandle& port, std::string_view bytes) {
  static const char nothing = 0;
  DWORD written = 0;
  // A time-out is no failure (fewer bytes written); a failed call on an open
  // handle means the device has gone.
  if (!WriteFile(handle_of(port), bytes.empty() ? &nothing : bytes.data(), static_cast<DWORD>(bytes.size()),
                 &written, nullptr) &&
      is_open(port))
    port.lost = true;
}

std::uint32_t win32_bytes_waiting(PortHandle& port) {
  // A failed call leaves the port's record, and so its last count, as it was.
  DWORD errors = 0;
  COMSTAT status{};
  status.cbInQue = port.last_count;
  if (!ClearCommError(handle_of(port), &errors, &status) && is_open(port)) port.lost = true;
  port.last_count = status.cbInQue;
  return status.cbInQue;
}

std::size_t win32_read(PortHandle& port, char* buffer, std::size_t count) {
  DWORD got = 0;
  ReadFile(handle_of(port), buffer, static_cast<DWORD>(count), &got, nullptr);
  return got;
}

void win32_close(PortHandle& port) {
  CloseHandle(handle_of(port));
  port.system = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  port.lost = false;
}

// Its own status record: a failed ClearCommError leaves the port's record
// with its last count, which must not cut a wait short. A failure on an open
// handle means the device has gone.
bool input_waiting(PortHandle& port) {
  DWORD errors = 0;
  COMSTAT now{};
  if (ClearCommError(handle_of(port), &errors, &now)) return now.cbInQue > 0;
  if (is_open(port)) port.lost = true;
  return false;
}

void win32_wait_readable(PortHandle& port, double max_seconds) {
  if (!(max_seconds > 0)) return;
  const double deadline = monotonic_seconds() + max_seconds;
  while (!input_waiting(port)) {
    if (port.lost && port.return_when_lost) return;
    const double left = deadline - monotonic_seconds();
    if (left <= 0) return;
    // Windows has no readiness wait on a synchronous port; one-millisecond
    // sleeps keep the reply latency low without spinning.
    sleep_seconds(0.001);
  }
}

constexpr PortBackend win32_backend{
    win32_open, win32_write, win32_bytes_waiting, win32_read, win32_close, win32_wait_readable,
};

}  // namespace

const PortBackend& platform_port_backend() { return win32_backend; }

}  // namespace orphy
