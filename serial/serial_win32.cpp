// The port on the kernel32 serial calls. No result is looked at: a port that
// could not be opened leaves an invalid handle, and every later call fails
// quietly on it.
#include <windows.h>

#include <string>

#include "serial/port_backend.h"
#include "serial/serial_port.h"

namespace orphy {
namespace {

HANDLE port_handle = INVALID_HANDLE_VALUE;
DCB control_block{};
COMMTIMEOUTS timeouts{};
DWORD line_errors = 0;
COMSTAT status{};

void win32_open(const char* name, std::string_view mode_text, std::uint16_t timeout_ms) {
  // A second open must not leave the first handle holding the port.
  if (port_handle != INVALID_HANDLE_VALUE) CloseHandle(port_handle);
  port_handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  SetupComm(port_handle, port_queue_size, port_queue_size);
  control_block.DCBlength = sizeof(DCB);
  GetCommState(port_handle, &control_block);
  // BuildCommDCBA reads up to the first NUL; the copy guarantees there is one.
  const std::string mode(mode_text);
  BuildCommDCBA(mode.c_str(), &control_block);
  SetCommState(port_handle, &control_block);
  timeouts.ReadIntervalTimeout = 0;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = timeout_ms;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = timeout_ms;
  SetCommTimeouts(port_handle, &timeouts);
}

void win32_write(std::string_view bytes) {
  static const char nothing = 0;
  DWORD written = 0;
  WriteFile(port_handle, bytes.empty() ? &nothing : bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

std::uint32_t win32_bytes_waiting() {
  ClearCommError(port_handle, &line_errors, &status);
  return status.cbInQue;
}

std::size_t win32_read(char* buffer, std::size_t count) {
  DWORD got = 0;
  ReadFile(port_handle, buffer, static_cast<DWORD>(count), &got, nullptr);
  return got;
}

void win32_close() {
  CloseHandle(port_handle);
  port_handle = INVALID_HANDLE_VALUE;
}

double now_seconds() {
  static const double ticks_per_second = [] {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart);
  }();
  LARGE_INTEGER ticks{};
  QueryPerformanceCounter(&ticks);
  return static_cast<double>(ticks.QuadPart) / ticks_per_second;
}

// Its own status record: a failed ClearCommError leaves the unit's record
// with its last count, which must not cut a wait short.
bool input_waiting() {
  DWORD errors = 0;
  COMSTAT now{};
  return ClearCommError(port_handle, &errors, &now) && now.cbInQue > 0;
}

void win32_wait_readable(double max_seconds) {
  if (!(max_seconds > 0)) return;
  const double deadline = now_seconds() + max_seconds;
  while (!input_waiting()) {
    const double left = deadline - now_seconds();
    if (left <= 0) return;
    // Windows has no readiness wait on a synchronous port; one-millisecond
    // sleeps keep the reply latency low without spinning.
    Sleep(1);
  }
}

constexpr PortBackend win32_backend{
    win32_open, win32_write, win32_bytes_waiting, win32_read, win32_close, win32_wait_readable,
};

}  // namespace

const PortBackend& platform_port_backend() { return win32_backend; }

}  // namespace orphy
