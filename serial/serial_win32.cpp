// The port on the kernel32 serial calls. Only the open's result is looked
// at, to say why it failed; the calls go on as before on whatever handle it
// gave: on an invalid handle every later call fails quietly.
#include <windows.h>

#include <algorithm>
#include <cmath>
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
  port.held_byte = -1;
  COMMTIMEOUTS timeouts{};
  if (port.event_waits) {
    // A read of what waits returns at once; a wait sets its own limit.
    timeouts.ReadIntervalTimeout = MAXDWORD;
  } else {
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = timeout_ms;
  }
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
  return status.cbInQue + (port.held_byte >= 0 ? 1 : 0);
}

std::size_t win32_read(PortHandle& port, char* buffer, std::size_t count) {
  std::size_t handed = 0;
  if (port.held_byte >= 0 && count > 0) {
    buffer[handed++] = static_cast<char>(port.held_byte);
    port.held_byte = -1;
    // What else waits may be nothing: a read of nothing would wait.
    if (handed == count || port.last_count == 0) return handed;
  }
  DWORD got = 0;
  ReadFile(handle_of(port), buffer + handed, static_cast<DWORD>(count - handed), &got, nullptr);
  return handed + got;
}

void win32_close(PortHandle& port) {
  CloseHandle(handle_of(port));
  port.system = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  port.lost = false;
  port.held_byte = -1;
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

// Blocks in ReadFile until the first byte or the limit, with the "return at
// once on any byte" time-outs; the byte is held for the next read. Sleeping
// in steps would cost a whole scheduler tick (15.6 ms) a wake on Windows.
void wait_for_first_byte(PortHandle& port, double max_seconds) {
  const double deadline = monotonic_seconds() + max_seconds;
  for (;;) {
    if (port.held_byte >= 0 || input_waiting(port)) return;
    if (port.lost && port.return_when_lost) return;
    const double left = deadline - monotonic_seconds();
    if (left <= 0) return;
    if (port.lost) {
      // A failing line would fail every read at once: sleep out the time.
      sleep_seconds(left);
      return;
    }
    COMMTIMEOUTS timeouts{};
    GetCommTimeouts(handle_of(port), &timeouts);
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    // Between 1 and MAXDWORD - 1 ms, rounded up so the wait never ends early.
    const double milliseconds = std::min(std::ceil(left * 1000.0), static_cast<double>(MAXDWORD - 1));
    timeouts.ReadTotalTimeoutConstant = std::max<DWORD>(1, static_cast<DWORD>(milliseconds));
    char byte = 0;
    DWORD got = 0;
    const bool read = SetCommTimeouts(handle_of(port), &timeouts) &&
                      ReadFile(handle_of(port), &byte, 1, &got, nullptr);
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    SetCommTimeouts(handle_of(port), &timeouts);
    if (got == 1) {
      port.held_byte = static_cast<unsigned char>(byte);
      return;
    }
    if (!read) {
      if (!is_open(port)) return sleep_seconds(left);
      port.lost = true;
    }
  }
}

void win32_wait_readable(PortHandle& port, double max_seconds) {
  if (!(max_seconds > 0)) return;
  if (port.event_waits) return wait_for_first_byte(port, max_seconds);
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
