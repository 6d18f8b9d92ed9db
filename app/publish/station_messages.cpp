/*
 * Builds the JSON texts that the publisher sends: a description of the recording, one message per
 * row, and the station states. The description is made once in the constructor, while row()
 * rewrites a caller's string each time. Elapsed and time are cut out of a formatted csv line
 * rather than formatted again, so the messages carry the same digits as that line. row() works in
 * member buffers, so one thread at a time may call it.
 */
#include "app/publish/station_messages.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace orphy::app::publish {
namespace {

// The shortest text that reads back as the same double; JSON has no
// infinity or NaN, so those are null.
void append_json_number(std::string& out, double value) {
  // The shortest form of a double needs at most 24 characters, so 32 leave room.
  std::array<char, 32> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  if (!std::isfinite(value) || error != std::errc{}) {
    out += "null";
    return;
  }
  out.append(text.data(), end);
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The first two cells of a csv line: elapsed and time (neither is ever quoted).
std::string_view cell(std::string_view line, int index) {
  std::size_t start = 0;
  // Each turn steps past one comma. For "0.50,12:00,3" and index 1, start becomes 5 and the next
  // comma is at 10, which gives "12:00".
  for (int i = 0; i < index; ++i) start = line.find(',', start) + 1;
  const std::size_t end = line.find_first_of(",\n", start);
  return line.substr(start, end - start);
}

// What the writer shows for tick 0 of this interval: its digits are the file's.
int elapsed_decimals(RowText& cells, const RecordingStart& start) {
  std::vector<double> values(start.columns.size(), std::numeric_limits<double>::quiet_NaN());
  Row probe;
  probe.wall_seconds = start.wall_seconds;
  probe.values = values;
  std::string line;
  cells.row(line, probe);
  const std::string_view elapsed = cell(line, 0);
  const std::size_t point = elapsed.find('.');
  // "0.00" has 4 characters with its point at 1, so 4 - 1 - 1 gives 2 decimals; a text without a
  // point gives 0.
  return point == std::string_view::npos ? 0 : static_cast<int>(elapsed.size() - point - 1);
}

}  // namespace

std::string new_session_id() {
  std::random_device entropy;
  // One 32-bit draw fills the high half and another the low half. With zero padding the text is
  // always 16 hex digits, and the buffer's 17th byte holds the terminator.
  const unsigned long long id = (static_cast<unsigned long long>(entropy()) << 32) ^ entropy();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", id);
  return text;
}

StationMessages::StationMessages(const RecordingStart& start, std::string station, std::string session,
                                 orphy_file_format format)
    : session_(std::move(session)), cells_(ORPHY_FILE_CSV, start) {
  const char* format_name = "csv";
  // The format is only named in meta; cells_ is built for csv whatever the file's format, because
  // cell() depends on commas.
  orphy_file_format_name(format, &format_name);
  char start_text[ORPHY_WALL_TIME_SIZE] = "";
  orphy_format_wall_time(start.wall_seconds, start_text, sizeof start_text);
  std::string& out = meta_;
  out = "{\"schema\":\"orphy-station/1\",\"station\":";
  append_json_string(out, station);
  out += ",\"session\":";
  append_json_string(out, session_);
  out += ",\"start\":";
  append_json_string(out, start_text);
  out += ",\"start_wall\":";
  append_json_number(out, start.wall_seconds);
  out += ",\"interval_seconds\":";
  append_json_number(out, start.interval_seconds);
  out += ",\"ticks\":" + std::to_string(start.ticks) + ",\"format\":";
  append_json_string(out, format_name);
  out += ",\"columns\":[";
  for (std::size_t i = 0; i < start.columns.size(); ++i) {
    out += i ? ",{\"name\":" : "{\"name\":";
    append_json_string(out, start.columns[i].name);
    out += ",\"unit\":";
    append_json_string(out, start.columns[i].unit);
    out += '}';
  }
  out += "],\"decimals\":" + std::to_string(elapsed_decimals(cells_, start)) + "}";
}

void StationMessages::row(std::string& out, unsigned long row_number, const Row& row) {
  cells_.row(line_, row);
  cells_.status(status_, row);
  // clear() keeps the string's capacity, so a caller that passes the same string again seldom
  // allocates.
  out.clear();
  out += "{\"session\":\"";
  // Put in without escaping, which holds as long as the session id is plain hex as new_session_id
  // makes it. The state texts below rely on the same.
  out += session_;
  out += "\",\"row\":";
  out += std::to_string(row_number);
  out += ",\"tick\":";
  out += std::to_string(row.tick);
  out += ",\"elapsed\":";
  // The digits go in as a bare JSON number, trailing zeros included, which append_json_number
  // would shorten. An empty cell would break the JSON, hence null.
  const std::string_view elapsed = cell(line_, 0);
  if (elapsed.empty())
    out += "null";
  else
    out += elapsed;
  out += ",\"wall\":";
  append_json_number(out, row.wall_seconds);
  out += ",\"time\":";
  append_json_string(out, cell(line_, 1));
  out += ",\"values\":[";
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    if (i) out += ',';
    // A cell without a good status becomes null instead of being left out, so each value keeps the
    // index of its column in meta.
    if (row.statuses[i] == ORPHY_OK)
      append_json_number(out, row.values[i]);
    else
      out += "null";
  }
  out += "],\"status\":";
  append_json_string(out, status_);
  out += '}';
}

std::string recording_state(const std::string& session) {
  return "{\"session\":\"" + session + "\",\"state\":\"recording\"}";
}

// Sent retained on the state topic, so it takes the place of the recording state there.
std::string finished_state(const std::string& session, const orphy_record_summary& summary) {
  return "{\"session\":\"" + session + "\",\"state\":\"finished\",\"rows\":" + std::to_string(summary.samples) +
         ",\"skipped\":" + std::to_string(summary.skipped) + ",\"missing\":" + std::to_string(summary.missing) + "}";
}

// Carries no session: it is registered as the last will, which the broker publishes on its own
// when the connection ends without a DISCONNECT.
std::string offline_state() { return "{\"state\":\"offline\"}"; }

}  // namespace orphy::app::publish
