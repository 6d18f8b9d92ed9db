#include "app/view/view_routes.h"

#include <httplib.h>

#include "app/view/request_guard.h"
#include "app/view/view_assets.h"
#include "app/view/view_json.h"

namespace orphy::view {
namespace {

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

HandlerResponse route(const std::shared_ptr<const RouteContext>& context, const httplib::Request& req,
              httplib::Response& res) {
  const auto below = admitted_path(context->guard, req, res);
  if (!below) return HandlerResponse::Handled;
  if (*below == "rows") return serve_rows(*context, req, res);
  if (*below == "meta") return serve_meta(*context, res);
  if (context->download && *below == context->download->file_name) return serve_download(context, res);
  return serve_asset(page_assets(), *below, res);
}

}  // namespace

void install_routes(httplib::Server& server, std::shared_ptr<const RouteContext> context) {
  // Every request is answered here, before the library's own routing, so
  // that nothing else (no file system mount, no pattern) can ever serve one.
  server.set_pre_routing_handler(
      [context](const httplib::Request& req, httplib::Response& res) { return route(context, req, res); });
  set_safe_headers(server);
}

}  // namespace orphy::view
