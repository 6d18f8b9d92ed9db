// The socket calls alike on both systems: the server library's header
// brings each one's socket headers (Winsock names socklen_t too).
#include "app/view/socket_calls.h"

#include <cstdlib>

namespace orphy::view {
namespace {

bool numeric_name(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
  char host[NI_MAXHOST] = {}, service[NI_MAXSERV] = {};
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return false;
  ip = host;
  port = std::atoi(service);
  return true;
}

}  // namespace

void widen_listen_backlog(socket_t sock, int backlog) { ::listen(sock, backlog); }

bool peer_address(socket_t sock, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         numeric_name(address, length, ip, port);
}

bool local_address(socket_t sock, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         numeric_name(address, length, ip, port);
}

}  // namespace orphy::view
