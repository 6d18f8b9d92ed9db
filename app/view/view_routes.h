// The view's routes and what every request must show before it gets one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/view/download_format.h"
#include "app/view/request_guard.h"
#include "app/view/row_store.h"

namespace httplib {
class Server;
}

namespace orphy::view {

struct RouteContext {
  const RowStore* store = nullptr;
  std::string session;                   // new for every program start
  SiteGuard guard;
  const DownloadFormat* download = nullptr;
};

// Most rows one /rows response carries; the page asks again for the rest.
inline constexpr std::size_t max_rows_per_response = 2000;
// Rows the download writes per piece it hands to the server.
inline constexpr std::size_t download_rows_per_piece = 1000;

// Serves only the view's own names: the page's files, meta, rows and the
// download. Everything else is 404, other methods 405, a missing token or
// an unknown Host 403.
void install_routes(httplib::Server& server, std::shared_ptr<const RouteContext> context);

}  // namespace orphy::view
