// A guarded server bound and serving in its own threads: what the live view
// and the lab page share (the address, its token beyond loopback, the Host
// rule on loopback, the bounds, the threads that take no signals).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/view/host_check.h"
#include "app/view/listen_address.h"

namespace httplib {
class Server;
}

namespace orphy::view {

class GuardedServer;

// Limits of one server, whatever its pages ask.
inline constexpr int server_threads = 4;
inline constexpr int request_seconds_limit = 2;   // to send a whole request, to take each piece of a response
// Connections served or waiting; beyond, a new one gets 503 at once.
inline constexpr std::size_t open_connections_limit = 32;

// What the routes must check on each request.
struct Admission {
  std::string token;              // empty: no token asked
  std::optional<HostRule> hosts;  // Host headers accepted; none: any
};

class GuardedService {
public:
  using InstallRoutes = std::function<void(httplib::Server&, const Admission&)>;

  explicit GuardedService(ListenAddress where);
  ~GuardedService();
  GuardedService(const GuardedService&) = delete;
  GuardedService& operator=(const GuardedService&) = delete;

  // Binds, installs the routes and starts serving; returns what went wrong, or "".
  std::string start(std::size_t request_body_limit, const InstallRoutes& install);
  void stop();

  // "http://127.0.0.1:PORT/", with "TOKEN/" when a token is asked.
  const std::string& url() const { return url_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }

private:
  ListenAddress where_;
  std::string token_;
  std::string url_;
  int port_ = 0;
  std::unique_ptr<GuardedServer> server_;
  std::thread listener_;
};

}  // namespace orphy::view
