/*
 * Wraps single POSIX calls on a descriptor the caller owns and must close. Failures come back as
 * return values, with errno copied into `reason` where the caller needs the cause.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/output_file.h"

namespace orphy::app::output_file {

int open_for_rows(const std::string& path, bool empty_it, int& reason) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | (empty_it ? O_TRUNC : 0) | O_CLOEXEC, 0644);
  if (fd < 0) reason = errno;
  return fd;
}

long long regular_size(int fd) {
  struct stat facts {};
  if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) return -1;
  return facts.st_size;
}

bool appends(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_APPEND) != 0;
}

// A pipe or terminal cannot seek, so lseek itself gives the -1 for unknown.
long long position(int fd) { return lseek(fd, 0, SEEK_CUR); }

bool move_to(int fd, long long offset) { return lseek(fd, offset, SEEK_SET) == offset; }

bool cut_to(int fd, long long size) { return ftruncate(fd, size) == 0; }

long long write_once(int fd, const char* data, std::size_t size, int& reason) {
  // A signal that arrives before any byte is written only repeats the call. A short write is
  // returned as it is, and the caller must send the rest.
  for (;;) {
    const ssize_t wrote = write(fd, data, size);
    if (wrote >= 0) return wrote;
    if (errno != EINTR) {
      reason = errno;
      return -1;
    }
  }
}

bool close_file(int fd, int& reason) {
  if (close(fd) == 0) return true;
  reason = errno;
  return false;
}

// `size` is left untouched when the answer is false.
bool holds_data(const std::string& path, long long& size) {
  struct stat facts {};
  if (stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size == 0) return false;
  size = facts.st_size;
  return true;
}

std::string reason_text(int reason) { return std::strerror(reason); }

}  // namespace orphy::app::output_file
