/*
 * Reaches standard output through Win32 calls and offers them as the platform console, asking for
 * the handle at each call.
 */
#include <windows.h>

#include "cli/console.h"

namespace orphy {

namespace {

bool win32_is_character_device() { return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR; }

bool win32_write(std::string_view bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    // A success that wrote nothing counts as a failure too, since the loop would otherwise never
    // shorten bytes and never end.
    if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

constexpr ConsoleBackend win32_console{win32_is_character_device, win32_write};

}  // namespace

const ConsoleBackend& platform_console() { return win32_console; }

// WriteFile reports a vanished reader as a failure already.
void prepare_console() {}

}  // namespace orphy
