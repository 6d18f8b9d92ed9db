// cpp-httplib's server with the guards a view beyond loopback needs against
// clients that are slow on purpose: its own reading of each connection.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace orphy::view {

struct ConnectionLimits {
  // The whole request, from the connection's acceptance to its last byte:
  // a client sending one byte a second is cut when it runs out.
  std::chrono::milliseconds request_deadline{2000};
  std::chrono::milliseconds write_timeout{2000};  // for each piece of a response
  std::string token;  // empty: none asked
};

class GuardedServer final : public httplib::Server {
public:
  explicit GuardedServer(ConnectionLimits limits) : limits_(std::move(limits)) {}

  // After binding: the library listens with a backlog of 5, so a burst of
  // connections would wait a second for the system to retry them.
  void widen_backlog(int backlog);

private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
};

}  // namespace orphy::view
