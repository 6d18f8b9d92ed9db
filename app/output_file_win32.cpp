// Writes go to the file handle itself (WriteFile, one call a row): the C
// runtime's descriptor only carries the handle, so no text-mode translation
// touches a row's bytes.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "app/output_file.h"
#include "app/windows_text.h"

namespace orphy::app::output_file {
namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

int open_for_rows(const std::string& path, bool empty_it, int& reason) {
  // Others may read the recording while it grows, as on Linux.
  const HANDLE handle = CreateFileW(wide_of(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    empty_it ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = errno_of_windows_error(GetLastError());
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
  if (fd < 0) {
    reason = EMFILE;
    CloseHandle(handle);
  }
  return fd;
}

long long regular_size(int fd) {
  const HANDLE handle = handle_of(fd);
  LARGE_INTEGER size{};
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size))
    return -1;
  return size.QuadPart;
}

// Files are never opened for appending here; a console or pipe has no end to find.
bool appends(int) { return false; }

long long position(int fd) {
  LARGE_INTEGER zero{}, at{};
  if (!SetFilePointerEx(handle_of(fd), zero, &at, FILE_CURRENT)) return -1;
  return at.QuadPart;
}

bool move_to(int fd, long long offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  return SetFilePointerEx(handle_of(fd), to, nullptr, FILE_BEGIN) != 0;
}

// SetEndOfFile cuts at the offset, which is then put back where it was.
bool cut_to(int fd, long long size) {
  const long long was = position(fd);
  if (was < 0 || !move_to(fd, size)) return false;
  const bool cut = SetEndOfFile(handle_of(fd)) != 0;
  move_to(fd, was);
  return cut;
}

long long write_once(int fd, const char* data, std::size_t size, int& reason) {
  const long long before = regular_size(fd) >= 0 ? position(fd) : -1;
  DWORD wrote = 0;
  if (!WriteFile(handle_of(fd), data, static_cast<DWORD>(size), &wrote, nullptr)) {
    reason = errno_of_windows_error(GetLastError());
    // A full disk may fail the call after part of it landed, and WriteFile
    // then counts nothing: the offset tells, so that the part can be taken
    // back.
    const long long after = before >= 0 ? position(fd) : -1;
    if (wrote == 0 && after > before) return after - before;
    return wrote > 0 ? static_cast<long long>(wrote) : -1;
  }
  return wrote;
}

bool close_file(int fd, int& reason) {
  if (_close(fd) == 0) return true;
  reason = errno;
  return false;
}

bool holds_data(const std::string& path, long long& size) {
  WIN32_FILE_ATTRIBUTE_DATA facts{};
  if (!GetFileAttributesExW(wide_of(path).c_str(), GetFileExInfoStandard, &facts)) return false;
  if (facts.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return false;
  const long long bytes = (static_cast<long long>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
  if (bytes == 0) return false;
  size = bytes;
  return true;
}

std::string reason_text(int reason) { return std::strerror(reason); }

}  // namespace orphy::app::output_file
