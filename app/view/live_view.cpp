#include "app/view/live_view.h"

#include "app/view/access_token.h"
#include "app/view/view_routes.h"

namespace orphy::view {

LiveView::LiveView(ListenAddress where, std::optional<DownloadFormat> download)
    : download_(std::move(download)), service_(std::move(where)) {}

LiveView::~LiveView() { stop(); }

std::string LiveView::start() {
  if (!service_.url().empty()) return "the view is already serving";
  return service_.start(request_body_limit, [this](httplib::Server& server, const Admission& admission) {
    auto context = std::make_shared<RouteContext>();
    context->store = &store_;
    context->session = make_access_token();
    context->token = admission.token;
    context->hosts = admission.hosts;
    context->download = download_ ? &*download_ : nullptr;
    install_routes(server, context);
  });
}

void LiveView::stop() { service_.stop(); }

}  // namespace orphy::view
