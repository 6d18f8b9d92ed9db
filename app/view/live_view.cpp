/*
 * Ties a row store, an optional download format and a guarded site together, giving the routes
 * pointers into this object.
 */
#include "app/view/live_view.h"

#include "app/view/access_token.h"
#include "app/view/view_routes.h"

namespace orphy::view {

LiveView::LiveView(ListenAddress where, std::optional<DownloadFormat> download)
    : site_(std::move(where)), download_(std::move(download)) {}

// Members die in reverse order, store_ before site_, so serving must end first or routes could
// read a destroyed store.
LiveView::~LiveView() { stop(); }

std::string LiveView::start() {
  try {
    auto context = std::make_shared<RouteContext>();
    context->store = &store_;
    context->session = make_access_token();
    context->download = download_ ? &*download_ : nullptr;
    return site_.start([&context](httplib::Server& server, const SiteGuard& guard) {
      context->guard = guard;
      install_routes(server, context);
    });
  } catch (const std::exception& e) {
    return e.what();
  }
}

void LiveView::stop() { site_.stop(); }

}  // namespace orphy::view
