// The view's routes and what every request must show before it gets one.
#pragma once

#include <httplib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/view/download_format.h"
#include "app/view/request_guard.h"
#include "app/view/row_store.h"
#include "app/view/store_download.h"

namespace orphy::view {

struct RouteContext {
  const RowStore* store = nullptr;
  std::string session;                   // new for every program start
  SiteGuard guard;
  const DownloadFormat* download = nullptr;
};

// Most rows one /rows response carries; the page asks again for the rest.
inline constexpr std::size_t max_rows_per_response = 2000;

// Serves only the view's own names: the page's files, meta, rows and the
// download. Everything else is 404, other methods 405, a missing token or
// an unknown Host 403.
void install_routes(httplib::Server& server, std::shared_ptr<const RouteContext> context);

// The view's page and data for a path below its root ("", "rows", "meta",
// the download, the page's files), once the request has been admitted.
// The lab page shows its recordings through it.
httplib::Server::HandlerResponse serve_view_path(const std::shared_ptr<const RouteContext>& context,
                                                 std::string_view below, const httplib::Request& req,
                                                 httplib::Response& res);

}  // namespace orphy::view
