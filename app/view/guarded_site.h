// One of this program's web sites (the live view, the class page): a
// GuardedServer in its own threads, on loopback by default, with a random
// token in every path beyond it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/view/listen_address.h"
#include "app/view/request_guard.h"

namespace httplib {
class Server;
}

namespace orphy::view {

class GuardedServer;

// Limits of one site, whatever its pages ask.
inline constexpr int server_threads = 4;
inline constexpr int request_seconds_limit = 2;   // to send a whole request, to take each piece of a response
// Connections served or waiting; beyond, a new one gets 503 at once.
inline constexpr std::size_t open_connections_limit = 32;
inline constexpr std::size_t request_body_limit = 1024;

class GuardedSite {
public:
  // Puts the site's routes on the server; each must pass the guard first.
  using Routes = std::function<void(httplib::Server&, const SiteGuard&)>;

  explicit GuardedSite(ListenAddress where);
  ~GuardedSite();
  GuardedSite(const GuardedSite&) = delete;
  GuardedSite& operator=(const GuardedSite&) = delete;

  // Binds and starts serving; returns what went wrong, or "". A request
  // whose body is longer than `body_limit` gets 413 unread.
  std::string start(const Routes& routes, std::size_t body_limit = request_body_limit);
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
