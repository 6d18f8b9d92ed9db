// The live view of a recording: a small web server in its own threads that
// shows the rows the recording hands to its RowStore.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/view/download_format.h"
#include "app/view/listen_address.h"
#include "app/view/row_store.h"

namespace orphy::view {

class GuardedServer;

// Limits of one view, whatever its pages ask.
inline constexpr int server_threads = 4;
inline constexpr int request_seconds_limit = 2;   // to send a whole request, to take each piece of a response
// Connections served or waiting; beyond, a new one gets 503 at once.
inline constexpr std::size_t open_connections_limit = 32;
inline constexpr std::size_t request_body_limit = 1024;

class LiveView {
public:
  // A view beyond loopback asks for a random token in every path.
  explicit LiveView(ListenAddress where, std::optional<DownloadFormat> download = std::nullopt);
  ~LiveView();
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // Binds and starts serving; returns what went wrong, or "".
  std::string start();
  // Ends serving (pages then show the connection lost). Also done by the destructor.
  void stop();

  // "http://127.0.0.1:PORT/", with "TOKEN/" when a token is asked.
  const std::string& url() const { return url_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }

  // The recording's rows: the recording thread writes, the server reads.
  RowStore& store() { return store_; }

private:
  ListenAddress where_;
  std::optional<DownloadFormat> download_;
  RowStore store_;
  std::string token_;
  std::string url_;
  int port_ = 0;
  std::unique_ptr<GuardedServer> server_;
  std::thread listener_;
};

}  // namespace orphy::view
