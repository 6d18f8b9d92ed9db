// Winsock comes with the server library's header, which starts it before main.
#include "tests/view/view_fixture.h"

namespace orphy::view::testing {

std::string raw_exchange(int port, const std::string& request) {
  const SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(sock);
    return {};
  }
  // Winsock takes these limits as a DWORD of milliseconds, not as a timeval, and applies them to
  // each call.
  const DWORD limit_ms = 10000;
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit_ms), sizeof limit_ms);
  setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit_ms), sizeof limit_ms);
  for (std::size_t sent = 0; sent < request.size();) {
    const int n = send(sock, request.data() + sent, static_cast<int>(request.size() - sent), 0);
    // A failed send ends only the sending: a server may refuse a request before it has read all of
    // it, and its answer is still collected below.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buffer[4096];
  // recv gives 0 on an orderly close and a negative value on an error or time-out; either way the
  // bytes received so far are kept.
  for (int n; (n = recv(sock, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  closesocket(sock);
  return answer;
}

}  // namespace orphy::view::testing
