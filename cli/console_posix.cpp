/*
 * Reaches standard output through POSIX calls and offers them as the platform console.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "cli/console.h"

namespace orphy {

namespace {

bool posix_is_character_device() {
  struct stat status {};
  // When fstat fails, output counts as no character device.
  return fstat(STDOUT_FILENO, &status) == 0 && S_ISCHR(status.st_mode);
}

bool posix_write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    // A signal that interrupts the call before any byte went out is no failure, so the same bytes
    // are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

constexpr ConsoleBackend posix_console{posix_is_character_device, posix_write};

}  // namespace

const ConsoleBackend& platform_console() { return posix_console; }

void prepare_console() {
  // A closed pipe then fails the write (EPIPE) instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace orphy
