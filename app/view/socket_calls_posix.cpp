/*
 * Wraps the POSIX socket calls so that callers see plain results: a wait or a receive interrupted
 * by a signal is tried again instead of being reported as an error. The sockets themselves stay in
 * their own blocking mode, and not waiting is asked for call by call.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "app/view/socket_calls.h"

namespace orphy::view {

bool wait_for_socket(socket_t sock, SocketReady ready, std::chrono::milliseconds within) {
  pollfd p{sock, static_cast<short>(ready == SocketReady::readable ? POLLIN : POLLOUT), 0};
  int count = 0;
  do {
    // Clamped because poll takes an int and waits without end on a negative one; a time already
    // past becomes 0, a mere look.
    count = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(within.count(), 0, INT_MAX)));
  } while (count < 0 && errno == EINTR);
  return count > 0;
}

long long receive_some(socket_t sock, char* buffer, std::size_t size) {
  ssize_t got = 0;
  do {
    got = ::recv(sock, buffer, size, 0);
  } while (got < 0 && errno == EINTR);
  return got;
}

long long send_some(socket_t sock, const char* data, std::size_t size) {
  return ::send(sock, data, size, MSG_NOSIGNAL);
}

long long send_without_waiting(socket_t sock, const char* data, std::size_t size) {
  // A full send buffer also gives -1 here, with errno EAGAIN or EWOULDBLOCK.
  return ::send(sock, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void drop_waiting_input(socket_t sock) {
  char buffer[4096];
  // At most 16 * 4096 = 65536 bytes are taken, so a client that keeps sending cannot hold the
  // thread here.
  for (int round = 0; round < 16; ++round)
    if (::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) return;
}

void close_connection(socket_t sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

// The library's default also sets SO_REUSEPORT: a second program on the
// same port would then bind too and take half of the pages' requests.
void set_listening_options(socket_t sock) {
  const int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::string machine_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte is kept back and stays zero, because a name cut short may come without its
  // terminator.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

}  // namespace orphy::view
