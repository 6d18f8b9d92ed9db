// The live view of a recording: a small web server in its own threads that
// shows the rows the recording hands to its RowStore.
#pragma once

#include <optional>
#include <string>

#include "app/view/download_format.h"
#include "app/view/guarded_site.h"
#include "app/view/row_store.h"

namespace orphy::view {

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
  const std::string& url() const { return site_.url(); }
  int port() const { return site_.port(); }
  const std::string& token() const { return site_.token(); }

  // The recording's rows: the recording thread writes, the server reads.
  RowStore& store() { return store_; }

private:
  GuardedSite site_;
  std::optional<DownloadFormat> download_;
  RowStore store_;
};

}  // namespace orphy::view
