#include "app/publish/station_messages.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>

#include "app/row_text.h"
#include "app/wall_time.h"

namespace orphy::app::publish {
namespace {

const char* format_name(TableFormat format) {
  switch (format) {
    case TableFormat::tsv: return "tsv";
    case TableFormat::csv_semicolon: return "csv-semicolon";
    case TableFormat::csv: break;
  }
  return "csv";
}

// The shortest text that reads back as the same double; JSON has no
// infinity or NaN, so those are null.
void append_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  std::array<char, 32> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{}) {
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

void append_time(std::string& out, double wall_seconds) {
  out += '"';
  append_iso_time(out, wall_seconds);
  out += '"';
}

}  // namespace

std::string new_session_id() {
  std::random_device entropy;
  const unsigned long long id = (static_cast<unsigned long long>(entropy()) << 32) ^ entropy();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", id);
  return text;
}

std::string meta_message(const RecordingStart& start, const std::string& station, const std::string& session,
                         TableFormat format) {
  std::string out = "{\"schema\":\"orphy-station/1\",\"station\":";
  append_json_string(out, station);
  out += ",\"session\":";
  append_json_string(out, session);
  out += ",\"start\":";
  append_time(out, start.wall_seconds);
  out += ",\"start_wall\":";
  append_json_number(out, start.wall_seconds);
  out += ",\"interval_seconds\":";
  append_json_number(out, start.interval_seconds);
  out += ",\"ticks\":" + std::to_string(start.ticks) + ",\"format\":\"" + format_name(format) + "\",\"columns\":[";
  for (std::size_t i = 0; i < start.columns.size(); ++i) {
    out += i ? ",{\"name\":" : "{\"name\":";
    append_json_string(out, start.columns[i].name);
    out += ",\"unit\":";
    append_json_string(out, start.columns[i].unit);
    out += '}';
  }
  out += "],\"decimals\":" + std::to_string(decimals_for(start.interval_seconds)) + "}";
  return out;
}

void row_message(std::string& out, const std::string& session, unsigned long row_number, const Row& row,
                 const std::vector<Column>& columns, int decimals) {
  out.clear();
  out += "{\"session\":\"";
  out += session;
  out += "\",\"row\":";
  out += std::to_string(row_number);
  out += ",\"tick\":";
  out += std::to_string(row.tick);
  out += ",\"elapsed\":";
  if (std::isfinite(row.elapsed_seconds))
    append_fixed(out, row.elapsed_seconds, decimals, style_of(TableFormat::csv));
  else
    out += "null";
  out += ",\"wall\":";
  append_json_number(out, row.wall_seconds);
  out += ",\"time\":";
  append_time(out, row.wall_seconds);
  out += ",\"values\":[";
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    if (i) out += ',';
    if (row.statuses[i] == ORPHY_OK)
      append_json_number(out, row.values[i]);
    else
      out += "null";
  }
  out += "],\"status\":";
  std::string status;
  append_row_status(status, columns, row);
  append_json_string(out, status);
  out += '}';
}

std::string recording_state(const std::string& session) {
  return "{\"session\":\"" + session + "\",\"state\":\"recording\"}";
}

std::string finished_state(const std::string& session, const orphy_record_summary& summary) {
  return "{\"session\":\"" + session + "\",\"state\":\"finished\",\"rows\":" + std::to_string(summary.samples) +
         ",\"skipped\":" + std::to_string(summary.skipped) + ",\"missing\":" + std::to_string(summary.missing) + "}";
}

std::string offline_state() { return "{\"state\":\"offline\"}"; }

}  // namespace orphy::app::publish
