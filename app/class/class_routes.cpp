/*
 * Answers the class page's HTTP requests from the roster. route runs before the server's own
 * routing, asks the guard first, then picks a handler by path. The poll is answered in one go,
 * while downloads are produced later, piece by piece, by content providers that share ownership of
 * the context and a cursor, so both outlive the handler. The roster is locked for each call, not
 * for a whole response, and can change between pieces; a cursor therefore keeps its own copy of
 * the meta.
 */
#include "app/class/class_routes.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <ctime>

#include "app/class/class_assets.h"
#include "app/class/rebuilt_file.h"
#include "app/class/zip_writer.h"

namespace orphy::classroom {
namespace {

using view::HandlerResponse;
using view::refuse;

HandlerResponse serve_update(const ClassContext& context, const httplib::Request& req, httplib::Response& res) {
  std::vector<std::uint64_t> after;
  if (req.has_param("after")) {
    // The list may hold as many cursors as a roster with default limits has stations.
    auto parsed = parse_cursor_list(req.get_param_value("after"), ClassLimits{}.stations);
    if (!parsed) return refuse(res, 400, "update wants after=N,N,.. with whole numbers, one per station\n");
    after = std::move(*parsed);
  }
  const auto stations = context.roster->stations();
  // A station has news when its arrivals go beyond the page's cursor; one the page sent no cursor
  // for has news as soon as it has a row.
  std::size_t with_news = 0;
  for (const StationView& station : stations)
    if (station.index < after.size() ? station.arrivals > after[station.index] : station.arrivals > 0) ++with_news;
  // With 4 stations having news each may send 5000 rows; with 200 the quotient is 100 and the
  // floor of 200 applies. The inner max avoids a division by zero when there is no news.
  const std::size_t share = std::max<std::size_t>(200, rows_per_update / std::max<std::size_t>(with_news, 1));
  std::vector<std::optional<ClassRoster::Arrivals>> arrivals(stations.size());
  for (const StationView& station : stations) {
    const std::uint64_t from = station.index < after.size() ? after[station.index] : 0;
    // A station's index is also its position in the list, which is how update_json pairs the two.
    // The lock was released since the views were taken, so these rows can be newer than the counts
    // beside them.
    arrivals[station.index] = context.roster->arrivals(station.index, from, share);
  }
  res.set_content(update_json(context.link(), stations, arrivals), "application/json");
  return HandlerResponse::Handled;
}

// Lines of one station's session from row `next`, as the file holds them.
struct FileCursor {
  std::string station;
  StationMeta meta;
  RebuiltFile file;
  std::uint64_t next = 0;
  bool header_sent = false;
  bool done = false;

  // The meta is copied, which ties the cursor to the session it began with even when the roster
  // moves on to another.
  FileCursor(std::string name, const StationMeta& m) : station(std::move(name)), meta(m), file(m) {}

  // Appends up to `max` rows; done once a piece adds none.
  void piece(const ClassRoster& roster, std::size_t max, std::string& out) {
    if (!header_sent) {
      file.header(out);
      header_sent = true;
    }
    std::size_t given = 0;
    // next is a row number, not a count. With rows 0, 1 and 5 held and max 2, the first piece
    // returns 2, the second skips the gap and returns 6, and a third adds nothing and sets done.
    // The lambda runs under the roster's mutex, so it must not call the roster.
    const auto after = roster.rows_in_order(station, meta.session, next, max, [&](const StationRow& row) {
      file.row(out, row);
      ++given;
    });
    // A new session under way: the file ends with the rows of the one it began.
    if (!after || given == 0) done = true;
    else next = *after;
  }
};

HandlerResponse serve_file(const std::shared_ptr<const ClassContext>& context, std::string_view name,
                           httplib::Response& res) {
  for (const StationView& station : context->roster->stations()) {
    // The requested name is only compared with names made from the metas, not opened as a path, so
    // the header below carries a name that file_name built.
    if (!station.meta || RebuiltFile::file_name(*station.meta) != name) continue;
    auto cursor = std::make_shared<FileCursor>(station.name, *station.meta);
    res.set_header("Content-Disposition", "attachment; filename=\"" + std::string(name) + "\"");
    res.set_chunked_content_provider(RebuiltFile::content_type(*station.meta),
                                     [context, cursor](std::size_t, httplib::DataSink& sink) {
                                       std::string piece;
                                       cursor->piece(*context->roster, file_rows_per_piece, piece);
                                       // In chunked encoding a chunk of length zero ends the body,
                                       // so an empty piece is not written. Returning false after a
                                       // failed write breaks the transfer off.
                                       if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
                                       if (cursor->done) sink.done();
                                       return true;
                                     });
    return HandlerResponse::Handled;
  }
  return refuse(res, 404, "no such station file\n");
}

// One station's whole file per piece: a zip entry needs its size and CRC
// before its bytes, and one file is bounded by the per-station row limit.
HandlerResponse serve_zip(const std::shared_ptr<const ClassContext>& context, httplib::Response& res) {
  struct ZipCursor {
    std::vector<StationView> stations;
    std::size_t next = 0;
    bool finished = false;
    ZipWriter zip;
    explicit ZipCursor(std::pair<std::uint16_t, std::uint16_t> when) : zip(when.first, when.second) {}
  };
  auto cursor = std::make_shared<ZipCursor>(dos_time_of(std::time(nullptr)));
  // The list of stations is fixed here: one first heard during the download is not in this zip,
  // while rows that arrive before their station's turn are.
  for (StationView& station : context->roster->stations())
    if (station.meta) cursor->stations.push_back(std::move(station));
  res.set_header("Content-Disposition", std::string("attachment; filename=\"") + zip_name + "\"");
  // Each call writes one entry and a last call writes what finish returns: 3 stations take 4
  // calls.
  res.set_chunked_content_provider("application/zip", [context, cursor](std::size_t, httplib::DataSink& sink) {
    std::string piece;
    if (cursor->next < cursor->stations.size()) {
      const StationView& station = cursor->stations[cursor->next++];
      FileCursor file(station.name, *station.meta);
      std::string text;
      while (!file.done) file.piece(*context->roster, file_rows_per_piece, text);
      // By now the response has begun, so an error status can no longer be sent; false breaks the
      // transfer off instead of letting the exception leave the provider.
      try {
        piece = cursor->zip.add(RebuiltFile::file_name(*station.meta), text);
      } catch (const std::length_error&) {
        return false;
      }
    } else {
      piece = cursor->zip.finish();
      cursor->finished = true;
    }
    if (!sink.write(piece.data(), piece.size())) return false;
    if (cursor->finished) sink.done();
    return true;
  });
  return HandlerResponse::Handled;
}

HandlerResponse route(const std::shared_ptr<const ClassContext>& context, const httplib::Request& req,
                      httplib::Response& res) {
  const auto below = view::admitted_path(context->guard, req, res);
  // Handled keeps the server from routing the request any further, and no handler below runs.
  if (!below) return HandlerResponse::Handled;
  if (*below == "update") return serve_update(*context, req, res);
  if (*below == zip_name) return serve_zip(context, res);
  // 6 is the length of "files/". Paths that match nothing above are left to serve_asset.
  if (below->starts_with("files/")) return serve_file(context, below->substr(6), res);
  return view::serve_asset(class_page_assets(), *below, res);
}

}  // namespace

// Empty text is a valid, empty list, but an empty item is malformed: "7," leaves nothing after its
// comma and is refused, as is "7,,5". from_chars takes no blank or sign here, and the end check
// refuses trailing characters such as in "7x".
std::optional<std::vector<std::uint64_t>> parse_cursor_list(std::string_view text, std::size_t max) {
  std::vector<std::uint64_t> numbers;
  if (text.empty()) return numbers;
  while (true) {
    if (numbers.size() >= max) return std::nullopt;
    const auto comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (item.empty() || error != std::errc{} || end != item.data() + item.size()) return std::nullopt;
    numbers.push_back(value);
    if (comma == std::string_view::npos) return numbers;
    text.remove_prefix(comma + 1);
  }
}

// The handler shares ownership of the context, but the roster in it is a plain pointer and must
// outlive the server.
void install_class_routes(httplib::Server& server, std::shared_ptr<const ClassContext> context) {
  server.set_pre_routing_handler(
      [context](const httplib::Request& req, httplib::Response& res) { return route(context, req, res); });
  view::set_safe_headers(server);
}

}  // namespace orphy::classroom
