#include "app/view/view_routes.h"

#include <httplib.h>

#include <charconv>
#include <optional>
#include <string_view>

#include "app/view/access_token.h"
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

// The path below the view's root, or nothing when the token is missing.
std::optional<std::string_view> path_below_root(std::string_view path, const std::string& token) {
  if (!path.starts_with('/')) return std::nullopt;
  path.remove_prefix(1);
  if (token.empty()) return path;
  const auto slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  if (!same_token(first, token) || slash == std::string_view::npos) return std::nullopt;
  return path.substr(slash + 1);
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

// The recording as it is now, written piece by piece so that one request
// never builds the whole file in memory.
HandlerResponse serve_download(const std::shared_ptr<const RouteContext>& context, httplib::Response& res) {
  const auto facts = context->store->facts();
  if (!facts) return refuse(res, 503, "the recording has not started yet\n");
  struct Cursor {
    std::unique_ptr<DownloadWriter> writer;
    bool header_sent = false;
    std::uint64_t next = 0;
    std::uint64_t end = 0;
    std::uint64_t ticks_before = 0;  // the tick after the last row written
  };
  auto cursor = std::make_shared<Cursor>();
  cursor->writer = context->download->open(*facts);
  cursor->end = context->store->count();
  res.set_header("Content-Disposition", "attachment; filename=\"" + context->download->file_name + "\"");
  res.set_chunked_content_provider(
      context->download->content_type, [context, cursor](std::size_t, httplib::DataSink& sink) {
        std::string piece;
        if (!cursor->header_sent) {
          cursor->writer->header(piece);
          cursor->header_sent = true;
        }
        const auto limit = std::min<std::uint64_t>(download_rows_per_piece, cursor->end - cursor->next);
        for (const StoredRow& row : context->store->rows(cursor->next, limit)) {
          const auto skipped = row.tick > cursor->ticks_before ? row.tick - cursor->ticks_before : 0;
          cursor->writer->row(piece, row, static_cast<unsigned long>(skipped));
          cursor->ticks_before = row.tick + 1;
        }
        cursor->next += limit;
        if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
        if (cursor->next >= cursor->end) sink.done();
        return true;
      });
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
  if (*below == "rows") return serve_rows(*context, req, res);
  if (*below == "meta") return serve_meta(*context, res);
  if (context->download && *below == context->download->file_name) return serve_download(context, res);
  return serve_asset(*below, res);
}

}  // namespace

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
