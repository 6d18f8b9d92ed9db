// The class page's routes: the page, one poll for every station's news,
// each station's rebuilt file and all of them as one zip.
#pragma once

#include <functional>
#include <memory>

#include "app/class/class_json.h"
#include "app/class/class_roster.h"
#include "app/view/request_guard.h"

namespace httplib {
class Server;
}

namespace orphy::classroom {

struct ClassContext {
  const ClassRoster* roster = nullptr;
  std::function<LinkFacts()> link;  // the broker link as it is now
  view::SiteGuard guard;
};

// Rows one poll carries at most, shared between the stations that have news.
inline constexpr std::size_t rows_per_update = 20000;
// Rows a file download writes per piece it hands to the server.
inline constexpr std::size_t file_rows_per_piece = 2000;
inline constexpr const char* zip_name = "class.zip";

// Everything else is 404, other methods 405, a missing token or a foreign Host 403.
void install_class_routes(httplib::Server& server, std::shared_ptr<const ClassContext> context);

// "12,0,455" -> {12, 0, 455}; nothing when malformed or longer than `max`.
std::optional<std::vector<std::uint64_t>> parse_cursor_list(std::string_view text, std::size_t max);

}  // namespace orphy::classroom
