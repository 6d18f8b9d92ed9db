#include "tools/box_log.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace orphy::box {
namespace {

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (!(sent < 0 && errno == EINTR)) {
      return;
    }
  }
}

}  // namespace

void print_line(std::string_view line) { write_all(std::string(line) + '\n'); }

void log_line(std::string_view line) {
  // A pipe that reports room takes a short line whole without blocking.
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  if (poll(&out, 1, 0) != 1 || !(out.revents & POLLOUT)) return;
  print_line(line);
}

}  // namespace orphy::box
