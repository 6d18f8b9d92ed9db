// orphy-bench-bare-exchange PORT OPERATION [ARGUMENTS]: the least a run of
// the operation can do on this system, and so the floor a driver run is
// compared with. It starts, opens PORT, makes the operation's pause, sends
// its command and blocks until the reply's CR (ead, eb), or reads once after
// 0.2 s (ea), prints one line (the reply's bytes as they came) and ends: no
// locale, no number reading or formatting, no checks beyond the reply's
// arrival (exit code 1 when it does not come).
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

void sleep_ms(long ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

bool send(int fd, const std::string& command) {
  const std::string line = command + '\r';
  return write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

// Blocks (poll) until a CR has come; false after 1 s without one.
bool await_carriage_return(int fd, std::string& reply) {
  char buffer[256];
  for (;;) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 1000) <= 0) return false;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) continue;
    reply.append(buffer, static_cast<std::size_t>(got));
    if (std::memchr(buffer, '\r', static_cast<std::size_t>(got)) != nullptr) return true;
  }
}

bool print_line(std::string line) {
  line += "\r\n";
  return write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string operation = argv[2];
  const std::string channel = argc > 3 ? argv[3] : "0";
  if (operation == "titre") return print_line("Orphy GTS") ? 0 : 1;

  const int fd = open(argv[1], O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 1;
  bool ok = false;
  std::string reply;
  if (operation == "ead" || operation == "eb") {
    sleep_ms(100);
    ok = send(fd, (operation == "ead" ? "XEA " : "XEBIT ") + channel) && await_carriage_return(fd, reply);
  } else if (operation == "ea") {
    char buffer[256];
    ok = send(fd, "XEA " + channel);
    sleep_ms(200);
    const ssize_t got = read(fd, buffer, sizeof buffer);
    ok = ok && got > 0;
    if (ok) reply.assign(buffer, static_cast<std::size_t>(got));
  } else if (operation == "sb") {
    ok = send(fd, (argc > 4 && std::strcmp(argv[4], "1") == 0 ? "XSBIT " : "XRBIT ") + channel);
    reply = "1";
  }
  close(fd);
  return ok && print_line(reply) ? 0 : 1;
}
