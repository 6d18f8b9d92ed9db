// Winsock: the server library's header starts it (WSAStartup) before main,
// and includes its headers in the order they need.
#include "app/view/socket_calls.h"

#include <algorithm>
#include <climits>

namespace orphy::view {
namespace {

int chunk(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

// Windows has no per-call MSG_DONTWAIT: the socket itself stops waiting.
// Only done to a connection about to be closed.
void stop_waiting(socket_t sock) {
  u_long yes = 1;
  ioctlsocket(sock, FIONBIO, &yes);
}

}  // namespace

bool wait_for_socket(socket_t sock, SocketReady ready, std::chrono::milliseconds within) {
  const long long ms = std::clamp<long long>(within.count(), 0, INT_MAX);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(sock, &set);
  timeval limit{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000 * 1000)};
  const int count = ready == SocketReady::readable ? ::select(0, &set, nullptr, nullptr, &limit)
                                                   : ::select(0, nullptr, &set, nullptr, &limit);
  return count > 0;
}

long long receive_some(socket_t sock, char* buffer, std::size_t size) {
  int got = 0;
  do {
    got = ::recv(sock, buffer, chunk(size), 0);
  } while (got == SOCKET_ERROR && WSAGetLastError() == WSAEINTR);
  return got == SOCKET_ERROR ? -1 : got;
}

long long send_some(socket_t sock, const char* data, std::size_t size) {
  const int sent = ::send(sock, data, chunk(size), 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

long long send_without_waiting(socket_t sock, const char* data, std::size_t size) {
  stop_waiting(sock);
  return send_some(sock, data, size);
}

void drop_waiting_input(socket_t sock) {
  stop_waiting(sock);
  char buffer[4096];
  for (int round = 0; round < 16; ++round)
    if (::recv(sock, buffer, sizeof buffer, 0) <= 0) return;
}

void close_connection(socket_t sock) {
  ::shutdown(sock, SD_BOTH);
  ::closesocket(sock);
}

// On Windows SO_REUSEADDR lets a second program take over a port already
// listened on; SO_EXCLUSIVEADDRUSE refuses it, and a closed listener's port
// is free again at once all the same.
void set_listening_options(socket_t sock) {
  const BOOL yes = TRUE;
  setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}

std::string machine_name() {
  char name[256] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameExA(ComputerNameDnsHostname, name, &size) || name[0] == '\0') return "localhost";
  return name;
}

}  // namespace orphy::view
