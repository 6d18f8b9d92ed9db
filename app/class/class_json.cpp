/*
 * Builds the page's JSON by appending to one string, with no JSON tree in between. update_json
 * writes the link's facts, then calls append_station for each station, pairing a view with the
 * arrivals at the same position. Names and other free texts go through json_string for quoting,
 * while fixed words and whole numbers are appended as they are. It keeps no state and takes no
 * lock: it works only on the values passed in.
 */
#include "app/class/class_json.h"

#include "app/class/rebuilt_file.h"
#include "app/view/view_json.h"

namespace orphy::classroom {
namespace {

using view::append_json_number;
using view::json_string;

// Writes a comma before each value, so the list must follow an element already in the array. An
// absent value becomes null and the columns keep their places: two absent values give
// ",null,null".
void append_values(std::string& out, const std::vector<std::optional<double>>& values) {
  for (const auto& value : values) {
    out += ',';
    if (value) append_json_number(out, *value);
    else out += "null";
  }
}

void append_station(std::string& out, const StationView& station, const std::optional<ClassRoster::Arrivals>& rows) {
  out += "{\"i\":" + std::to_string(station.index);
  out += ",\"name\":" + json_string(station.name);
  out += ",\"state\":\"";
  out += activity_text(station);
  out += '"';
  if (station.meta) {
    out += ",\"session\":" + json_string(station.meta->session);
    out += ",\"columns\":[";
    for (std::size_t c = 0; c < station.meta->columns.size(); ++c) {
      if (c) out += ',';
      out += "{\"name\":" + json_string(station.meta->columns[c].name) +
             ",\"unit\":" + json_string(station.meta->columns[c].unit) + "}";
    }
    out += "],\"interval\":";
    append_json_number(out, station.meta->interval_seconds);
    out += ",\"file\":" + json_string(RebuiltFile::file_name(*station.meta));
  } else {
    // The same keys as with a meta, so a reader finds them in both cases.
    out += ",\"session\":null,\"columns\":[],\"interval\":null,\"file\":null";
  }
  out += ",\"kept\":" + std::to_string(station.kept);
  out += ",\"expected\":" + std::to_string(station.expected);
  out += ",\"missing\":" + std::to_string(station.missing());
  out += ",\"duplicates\":" + std::to_string(station.duplicates);
  out += ",\"notKept\":" + std::to_string(station.not_kept);
  out += ",\"latest\":";
  if (station.latest) {
    out += "{\"row\":" + std::to_string(station.latest->row) + ",\"elapsed\":";
    append_json_number(out, station.latest->elapsed);
    out += ",\"values\":[";
    std::string values;
    append_values(values, station.latest->values);
    // Drops the leading comma. An empty list has none, and appending from position 1 of an empty
    // string would throw.
    if (!values.empty()) out.append(values, 1);
    out += "]}";
  } else {
    out += "null";
  }
  // Without arrivals the keys "from", "rows" and "more" are left out, not written as null.
  if (rows) {
    out += ",\"from\":" + std::to_string(rows->from) + ",\"rows\":[";
    bool first = true;
    for (const StationRow& row : rows->rows) {
      if (!first) out += ',';
      first = false;
      out += '[' + std::to_string(row.row) + ',';
      append_json_number(out, row.elapsed);
      out += ',';
      append_json_number(out, row.wall);
      append_values(out, row.values);
      out += ']';
    }
    out += "],\"more\":";
    out += rows->more ? "true" : "false";
  }
  out += '}';
}

}  // namespace

const char* activity_text(const StationView& station) {
  // A station known only from its rows still has the default activity, offline, which nobody
  // reported; hence this test before the switch.
  if (!station.meta && !station.heard_state) return "waiting";
  switch (station.activity) {
    case StationActivity::recording: return "recording";
    case StationActivity::finished: return "finished";
    case StationActivity::offline: return "offline";
  }
  return "offline";
}

std::string update_json(const LinkFacts& link, const std::vector<StationView>& stations,
                        const std::vector<std::optional<ClassRoster::Arrivals>>& arrivals) {
  std::string out = "{\"connected\":";
  out += link.connected ? "true" : "false";
  out += ",\"problem\":" + json_string(link.problem);
  out += ",\"notShown\":" + std::to_string(link.not_shown);
  out += ",\"stations\":[";
  for (std::size_t i = 0; i < stations.size(); ++i) {
    if (i) out += ',';
    // The arrivals may be fewer than the stations; those past the end get no rows.
    append_station(out, stations[i], i < arrivals.size() ? arrivals[i] : std::nullopt);
  }
  return out + "]}";
}

}  // namespace orphy::classroom
