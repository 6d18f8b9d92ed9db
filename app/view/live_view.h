// The live view of a recording: a small web server in its own threads that
// shows the rows the recording hands to its RowStore.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/view/download_format.h"
#include "app/view/guarded_service.h"
#include "app/view/listen_address.h"
#include "app/view/row_store.h"

namespace orphy::view {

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
  const std::string& url() const { return service_.url(); }
  int port() const { return service_.port(); }
  const std::string& token() const { return service_.token(); }

  // The recording's rows: the recording thread writes, the server reads.
  RowStore& store() { return store_; }

private:
  std::optional<DownloadFormat> download_;
  RowStore store_;
  GuardedService service_;
};

}  // namespace orphy::view
