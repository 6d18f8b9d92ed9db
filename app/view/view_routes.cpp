/*
 * Answers the view's HTTP requests from a pre-routing handler. Each request goes through route,
 * where admitted_path either yields the path below the view's root or ends the matter;
 * serve_view_path then picks the rows, the metadata, the download or a page file. The handlers
 * read from the RowStore that the shared RouteContext points to.
 */
#include "app/view/view_routes.h"

#include <httplib.h>

#include "app/view/request_guard.h"
#include "app/view/store_download.h"
#include "app/view/view_assets.h"
#include "app/view/view_json.h"

namespace orphy::view {
namespace {

HandlerResponse serve_rows(const RouteContext& context, const httplib::Request& req, httplib::Response& res) {
  const auto from = query_number(req, "from", 0);
  const auto limit = query_number(req, "max", max_rows_per_response);
  if (!from || !limit || *limit == 0)
    return refuse(res, 400, "rows wants from=N and max=M with whole numbers, M above 0\n");
  // A larger max is cut rather than refused: max=5000 yields at most 2000 rows. Progress is
  // fetched by a separate call after the batch, so the two need not describe the same moment.
  const auto rows = context.store->rows(*from, std::min<std::uint64_t>(*limit, max_rows_per_response));
  res.set_content(rows_json(context.session, *from, rows, context.store->progress()), "application/json");
  return HandlerResponse::Handled;
}

HandlerResponse serve_meta(const RouteContext& context, httplib::Response& res) {
  const auto facts = context.store->facts();
  if (!facts) {
    // The page asks again until the recording has begun.
    res.set_content("{\"session\":" + json_string(context.session) + ",\"channels\":null}", "application/json");
    return HandlerResponse::Handled;
  }
  // Without a download format the name is empty, which meta_json writes as null.
  res.set_content(meta_json(context.session, *facts, context.download ? context.download->file_name : ""),
                  "application/json");
  return HandlerResponse::Handled;
}

HandlerResponse serve_download(const std::shared_ptr<const RouteContext>& context, httplib::Response& res) {
  // These pointers share ownership of the context while pointing at its store and format, so the
  // context lives as long as either is held. The context itself has raw pointers, so their targets
  // must outlive it.
  send_store_download(std::shared_ptr<const RowStore>(context, context->store),
                      std::shared_ptr<const DownloadFormat>(context, context->download), res);
  return HandlerResponse::Handled;
}

HandlerResponse route(const std::shared_ptr<const RouteContext>& context, const httplib::Request& req,
              httplib::Response& res) {
  const auto below = admitted_path(context->guard, req, res);
  // No path means there is nothing left to serve; the response stays as admitted_path left it.
  if (!below) return HandlerResponse::Handled;
  return serve_view_path(context, *below, req, res);
}

}  // namespace

HandlerResponse serve_view_path(const std::shared_ptr<const RouteContext>& context, std::string_view below,
                                const httplib::Request& req, httplib::Response& res) {
  if (below == "rows") return serve_rows(*context, req, res);
  if (below == "meta") return serve_meta(*context, res);
  // Compared before the page files, so a download with the same name as an asset takes precedence.
  // The names rows and meta come earlier still.
  if (context->download && below == context->download->file_name) return serve_download(context, res);
  return serve_asset(page_assets(), below, res);
}

void install_routes(httplib::Server& server, std::shared_ptr<const RouteContext> context) {
  // Every request is answered here, before the library's own routing, so
  // that nothing else (no file system mount, no pattern) can ever serve one.
  server.set_pre_routing_handler(
      [context](const httplib::Request& req, httplib::Response& res) { return route(context, req, res); });
  set_safe_headers(server);
}

}  // namespace orphy::view
