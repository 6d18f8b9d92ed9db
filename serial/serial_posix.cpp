// The port on termios. Opening says why it failed; every later failure is
// silent: with no port, or a device that has gone (adapter pulled out, far
// end of a pseudo-terminal closed), writes go nowhere, nothing waits and
// reads are empty, and the handle remembers that the line was lost.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "clock/clock.h"
#include "serial/device_path.h"
#include "serial/port_backend.h"
#include "serial/termios_line.h"

namespace orphy {
namespace {

int descriptor(const PortHandle& port) { return static_cast<int>(port.system); }

timespec to_timespec(double seconds) {
  if (!(seconds > 0)) return {};
  timespec t{};
  t.tv_sec = static_cast<time_t>(seconds);
  t.tv_nsec = static_cast<long>((seconds - static_cast<double>(t.tv_sec)) * 1e9);
  if (t.tv_nsec > 999999999L) t.tv_nsec = 999999999L;
  return t;
}

void sleep_until(double deadline) { sleep_seconds(deadline - monotonic_seconds()); }

// Errors that mean the device is no longer there.
bool line_gone(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EBADF; }

PortOpenError error_kind(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: case ENXIO: case ENODEV: return PortOpenError::missing;
    case EACCES: case EPERM: case EROFS: return PortOpenError::permission;
    case EBUSY: case EWOULDBLOCK: return PortOpenError::busy;
    case EISDIR: case ENOTTY: return PortOpenError::not_serial;
    default: return PortOpenError::other;
  }
}

PortOpenResult failed(PortOpenResult result, int error) {
  result.error = error_kind(error);
  result.detail = std::strerror(error);
  return result;
}

// What a path that is no character device is instead.
const char* kind_of_file(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISBLK(mode)) return "a block device";
  return "not a character device";
}

PortOpenResult not_serial(PortOpenResult result, const char* what) {
  result.error = PortOpenError::not_serial;
  result.detail = what;
  return result;
}

void posix_close(PortHandle& port) {
  port.lost = false;
  if (port.system < 0) return;
  // The exclusive flag stays on the terminal after close while any other
  // descriptor (such as the simulated box's own) keeps it open.
  ioctl(descriptor(port), TIOCNXCL);
  close(descriptor(port));
  port.system = -1;
}

PortOpenResult posix_open(PortHandle& port, const char* name, std::string_view mode_text, std::uint16_t timeout_ms) {
  posix_close(port);
  port.write_timeout_ms = timeout_ms;
  PortOpenResult result;
  result.path = device_path_for(name);
  // Nothing is ever written to a file, a folder or a FIFO that a mistyped
  // path names: they are refused before they are opened, and once more on
  // the open descriptor in case the path changed in between.
  struct stat seen {};
  if (stat(result.path.c_str(), &seen) != 0) return failed(result, errno);
  if (!S_ISCHR(seen.st_mode)) return not_serial(result, kind_of_file(seen.st_mode));
  int fd = open(result.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(result, errno);
  if (fstat(fd, &seen) != 0 || !S_ISCHR(seen.st_mode)) {
    close(fd);
    return not_serial(result, kind_of_file(seen.st_mode));
  }
  // A standard stream that the caller closed must stay closed: on its number
  // the port would get the output meant for the console.
  if (fd <= STDERR_FILENO) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    if (moved < 0) return failed(result, error);
    fd = moved;
  }
  // flock decides between programs (TIOCEXCL does not stop root); it comes
  // first so that a loser never touches the holder's exclusive flag.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    result.error = PortOpenError::busy;
    return result;
  }
  termios line{};
  if (tcgetattr(fd, &line) != 0) {
    const int error = errno;
    close(fd);
    return error == ENOTTY ? not_serial(result, "a device that is no terminal") : failed(result, error);
  }
  ioctl(fd, TIOCEXCL);
  configure_line(line, mode_text);
  tcsetattr(fd, TCSANOW, &line);
  port.system = fd;
  return result;
}

void posix_write(PortHandle& port, std::string_view bytes) {
  if (port.system < 0) return;
  const double deadline = monotonic_seconds() + port.write_timeout_ms / 1000.0;
  while (!bytes.empty()) {
    const ssize_t sent = write(descriptor(port), bytes.data(), bytes.size());
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN) {
      if (line_gone(errno)) port.lost = true;
      return;
    }
    const double left = deadline - monotonic_seconds();
    if (left <= 0) return;
    pollfd writable{descriptor(port), POLLOUT, 0};
    const timespec wait = to_timespec(left);
    const int ready = ppoll(&writable, 1, &wait, nullptr);
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && (writable.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      port.lost = true;
      return;
    }
  }
}

std::uint32_t posix_bytes_waiting(PortHandle& port) {
  if (port.system < 0) return 0;
  int count = 0;
  if (ioctl(descriptor(port), FIONREAD, &count) != 0) {
    // A hung-up terminal answers every request with EIO.
    if (line_gone(errno)) port.lost = true;
    return 0;
  }
  return count < 0 ? 0 : static_cast<std::uint32_t>(count);
}

std::size_t posix_read(PortHandle& port, char* buffer, std::size_t count) {
  if (port.system < 0 || count == 0) return 0;
  for (;;) {
    const ssize_t got = read(descriptor(port), buffer, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    if (line_gone(errno)) port.lost = true;
    return 0;
  }
}

void posix_wait_readable(PortHandle& port, double max_seconds) {
  if (!(max_seconds > 0)) return;
  const double deadline = monotonic_seconds() + max_seconds;
  for (;;) {
    if (port.system < 0) return sleep_until(deadline);
    if (port.lost && port.return_when_lost) return;
    const double left = deadline - monotonic_seconds();
    if (left <= 0) return;
    pollfd readable{descriptor(port), POLLIN, 0};
    const timespec wait = to_timespec(left);
    const int ready = ppoll(&readable, 1, &wait, nullptr);
    if (ready == 0) return;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return sleep_until(deadline);
    }
    if (posix_bytes_waiting(port) > 0) return;
    // Readable with nothing to read: a hung-up or broken line reports this
    // at once every time, so the rest of the wait is slept instead.
    if (readable.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      port.lost = true;
      if (port.return_when_lost) return;
      return sleep_until(deadline);
    }
    sleep_seconds(0.001);
  }
}

constexpr PortBackend posix_backend{
    posix_open, posix_write, posix_bytes_waiting, posix_read, posix_close, posix_wait_readable,
};

}  // namespace

const PortBackend& platform_port_backend() { return posix_backend; }

}  // namespace orphy
