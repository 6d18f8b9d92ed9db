#include "app/view/view_routes.h"

#include <httplib.h>

#include <charconv>
#include <optional>
#include <string_view>

#include "app/view/access_token.h"
#include "app/view/root_path.h"
#include "app/view/store_download.h"
#include "app/view/view_assets.h"
#include "app/view/view_json.h"

namespace orphy::view {
namespace {

using HandlerResponse = httplib::Server::HandlerResponse;

HandlerResponse refuse(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
  return HandlerResponse::Handled;
}

std::optional<std::uint64_t> query_number(const httplib::Request& req, const char* name, std::uint64_t fallback) {
  if (!req.has_param(name)) return fallback;
  const std::string text = req.get_param_value(name);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

HandlerResponse serve_rows(const RouteContext& context, const httplib::Request& req, httplib::Response& res) {
  const auto from = query_number(req, "from", 0);
  const auto limit = query_number(req, "max", max_rows_per_response);
  if (!from || !limit || *limit == 0)
    return refuse(res, 400, "rows wants from=N and max=M with whole numbers, M above 0\n");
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
  res.set_content(meta_json(context.session, *facts, context.download ? context.download->file_name : ""),
                  "application/json");
  return HandlerResponse::Handled;
}

HandlerResponse serve_download(const std::shared_ptr<const RouteContext>& context, httplib::Response& res) {
  send_store_download(std::shared_ptr<const RowStore>(context, context->store),
                      std::shared_ptr<const DownloadFormat>(context, context->download), res);
  return HandlerResponse::Handled;
}

HandlerResponse serve_asset(std::string_view name, httplib::Response& res) {
  if (name.empty()) name = "index.html";
  for (const Asset& asset : page_assets()) {
    if (asset.name != name) continue;
    res.set_content(asset.bytes.data(), asset.bytes.size(), std::string(asset.content_type).c_str());
    return HandlerResponse::Handled;
  }
  return refuse(res, 404, "not found\n");
}

HandlerResponse route(const std::shared_ptr<const RouteContext>& context, const httplib::Request& req,
              httplib::Response& res) {
  if (req.method != "GET" && req.method != "HEAD") return refuse(res, 405, "only GET\n");
  if (context->hosts && !host_allowed(*context->hosts, req.get_header_value("Host")))
    return refuse(res, 403, "this view answers only to its own address\n");
  const auto below = path_below_root(req.path, context->token);
  if (!below) return refuse(res, 403, "this view asks for the token of its printed address\n");
  return serve_view_path(context, *below, req, res);
}

}  // namespace

httplib::Server::HandlerResponse serve_view_path(const std::shared_ptr<const RouteContext>& context,
                                                 std::string_view below, const httplib::Request& req,
                                                 httplib::Response& res) {
  if (below == "rows") return serve_rows(*context, req, res);
  if (below == "meta") return serve_meta(*context, res);
  if (context->download && below == context->download->file_name) return serve_download(context, res);
  return serve_asset(below, res);
}

void install_routes(httplib::Server& server, std::shared_ptr<const RouteContext> context) {
  // Every request is answered here, before the library's own routing, so
  // that nothing else (no file system mount, no pattern) can ever serve one.
  server.set_pre_routing_handler(
      [context](const httplib::Request& req, httplib::Response& res) { return route(context, req, res); });
  server.set_default_headers({
      {"X-Content-Type-Options", "nosniff"},
      {"Cache-Control", "no-store"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy",
       "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
       "frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
  });
}

}  // namespace orphy::view
