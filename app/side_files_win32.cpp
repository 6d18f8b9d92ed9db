/*
 * Does the side-file work with Win32 calls, while callers still see descriptors and errno values.
 * Paths are UTF-8 outside and become wide text for each call. Opened handles pass through
 * descriptor_of, which turns them into C runtime descriptors.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "app/side_files.h"
#include "app/windows_text.h"

namespace orphy::app::side_files {
namespace {

// Takes over the handle: on success, closing the descriptor closes it too; on failure it is closed
// here. _O_BINARY keeps line ends from being turned into CR LF.
int descriptor_of(HANDLE handle, int& reason) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
  if (fd < 0) {
    reason = EMFILE;
    CloseHandle(handle);
  }
  return fd;
}

// GetConsoleMode fails for a file or a pipe, so a redirected stream gives false.
bool is_console(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

int make_unique_file(const std::string& stem, std::string& made, int& reason) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned long long seed = GetTickCount64() * 1000003ull ^ GetCurrentProcessId();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      // The higher bits are used because the low bits of such a generator repeat quickly; the -1
      // leaves out the string's closing zero.
      name += letters[(seed >> 33) % (sizeof letters - 1)];
    }
    // CREATE_NEW makes the name unique, not the random letters: it fails if the file exists, and
    // the loop tries another name. Sharing deletion lets the file be renamed or removed while it
    // is open.
    const HANDLE handle = CreateFileW(wide_of(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      made = name;
      return descriptor_of(handle, reason);
    }
    const DWORD error = GetLastError();
    // Another name cannot help against other errors, such as a missing folder, so they end the
    // search.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      reason = errno_of_windows_error(error);
      return -1;
    }
  }
  reason = EEXIST;
  return -1;
}

// The folder's access rules already apply to a new file.
void give_usual_permissions(int) {}

bool is_special(const std::string& path) {
  // Access 0 is enough to ask for facts, and FILE_FLAG_BACKUP_SEMANTICS is needed to open a
  // folder, which counts as special here.
  const HANDLE handle = CreateFileW(wide_of(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION facts{};
  const bool special = GetFileType(handle) != FILE_TYPE_DISK ||
                       (GetFileInformationByHandle(handle, &facts) &&
                        (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY));
  CloseHandle(handle);
  return special;
}

int open_in_place(const std::string& path, int& reason) {
  const HANDLE handle = CreateFileW(wide_of(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = errno_of_windows_error(GetLastError());
    return -1;
  }
  return descriptor_of(handle, reason);
}

// Making links takes rights a Windows user seldom has: the file named is the one replaced.
std::string link_target(const std::string& path) { return path; }

bool replace(const std::string& from, const std::string& to, int& reason) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails, so both names belong on the same
  // one.
  if (MoveFileExW(wide_of(from).c_str(), wide_of(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  reason = errno_of_windows_error(GetLastError());
  return false;
}

void remove_file(const std::string& path) { DeleteFileW(wide_of(path).c_str()); }

std::string temporary_folder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // A length above MAX_PATH is the size needed, with nothing usable in the buffer; the current
  // folder then serves.
  if (length == 0 || length > MAX_PATH) return ".";
  std::wstring text(folder, length);
  while (!text.empty() && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  return utf8_of(text);
}

bool error_is_terminal() { return is_console(STD_ERROR_HANDLE); }

bool someone_at_a_terminal() { return is_console(STD_INPUT_HANDLE) && is_console(STD_ERROR_HANDLE); }

}  // namespace orphy::app::side_files
