// The port on termios. Every failure is silent: with no port, or a device
// that has gone (adapter pulled out, far end of a pseudo-terminal closed),
// writes go nowhere, nothing waits and reads are empty.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "serial/device_path.h"
#include "serial/port_backend.h"
#include "serial/termios_line.h"

namespace orphy {
namespace {

int port_fd = -1;
std::uint16_t write_timeout_ms = 0;

double now_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

timespec to_timespec(double seconds) {
  if (!(seconds > 0)) return {};
  timespec t{};
  t.tv_sec = static_cast<time_t>(seconds);
  t.tv_nsec = static_cast<long>((seconds - static_cast<double>(t.tv_sec)) * 1e9);
  if (t.tv_nsec > 999999999L) t.tv_nsec = 999999999L;
  return t;
}

void sleep_until(double deadline) {
  for (double left = deadline - now_seconds(); left > 0; left = deadline - now_seconds()) {
    const timespec pause = to_timespec(left);
    nanosleep(&pause, nullptr);
  }
}

void posix_close() {
  if (port_fd < 0) return;
  // The exclusive flag stays on the terminal after close while any other
  // descriptor (such as the simulated box's own) keeps it open.
  ioctl(port_fd, TIOCNXCL);
  close(port_fd);
  port_fd = -1;
}

void posix_open(const char* name, std::string_view mode_text, std::uint16_t timeout_ms) {
  posix_close();
  write_timeout_ms = timeout_ms;
  const std::string path = device_path_for(name);
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  // A standard stream that the caller closed must stay closed: on its number
  // the port would get the output meant for the console.
  if (fd <= STDERR_FILENO) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    if (moved < 0) return;
    fd = moved;
  }
  // flock decides between programs (TIOCEXCL does not stop root); it comes
  // first so that a loser never touches the holder's exclusive flag.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    return;
  }
  ioctl(fd, TIOCEXCL);
  termios line{};
  if (tcgetattr(fd, &line) == 0) {
    configure_line(line, mode_text);
    tcsetattr(fd, TCSANOW, &line);
  }
  port_fd = fd;
}

void posix_write(std::string_view bytes) {
  if (port_fd < 0) return;
  const double deadline = now_seconds() + write_timeout_ms / 1000.0;
  while (!bytes.empty()) {
    const ssize_t sent = write(port_fd, bytes.data(), bytes.size());
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN) return;  // EIO and the like: the line is gone
    const double left = deadline - now_seconds();
    if (left <= 0) return;
    pollfd writable{port_fd, POLLOUT, 0};
    const timespec wait = to_timespec(left);
    const int ready = ppoll(&writable, 1, &wait, nullptr);
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && (writable.revents & (POLLERR | POLLHUP | POLLNVAL))) return;
  }
}

std::uint32_t posix_bytes_waiting() {
  if (port_fd < 0) return 0;
  int count = 0;
  if (ioctl(port_fd, FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<std::uint32_t>(count);
}

std::size_t posix_read(char* buffer, std::size_t count) {
  if (port_fd < 0 || count == 0) return 0;
  for (;;) {
    const ssize_t got = read(port_fd, buffer, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

void posix_wait_readable(double max_seconds) {
  if (!(max_seconds > 0)) return;
  const double deadline = now_seconds() + max_seconds;
  for (;;) {
    if (port_fd < 0) return sleep_until(deadline);
    const double left = deadline - now_seconds();
    if (left <= 0) return;
    pollfd readable{port_fd, POLLIN, 0};
    const timespec wait = to_timespec(left);
    const int ready = ppoll(&readable, 1, &wait, nullptr);
    if (ready == 0) return;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return sleep_until(deadline);
    }
    if (posix_bytes_waiting() > 0) return;
    // Readable with nothing to read: a hung-up or broken line reports this
    // at once every time, so the rest of the wait is slept instead.
    if (readable.revents & (POLLHUP | POLLERR | POLLNVAL)) return sleep_until(deadline);
    sleep_until(now_seconds() + 0.001);
  }
}

constexpr PortBackend posix_backend{
    posix_open, posix_write, posix_bytes_waiting, posix_read, posix_close, posix_wait_readable,
};

}  // namespace

const PortBackend& platform_port_backend() { return posix_backend; }

}  // namespace orphy
