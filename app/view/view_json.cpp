/*
 * Writes the view's JSON by appending to one string. Names and units pass through json_string for
 * escaping, and floating-point values through append_json_number, so that the text stays parsable
 * whatever they hold. meta_json describes the recording, and rows_json carries one batch together
 * with the position to continue from and the current progress.
 */
#include "app/view/view_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace orphy::view {

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

void append_json_number(std::string& out, double value) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[32];
  // to_chars ignores the locale, so the decimal sign stays a point. It writes no terminating zero;
  // result.ptr marks the end.
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

namespace {

void append_uint(std::string& out, std::uint64_t value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

const char* boolean(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string meta_json(const std::string& session, const RecordingFacts& facts, const std::string& download_name) {
  std::string out = "{\"session\":" + json_string(session) + ",\"channels\":[";
  for (std::size_t i = 0; i < facts.columns.size(); ++i) {
    if (i) out += ',';
    out += "{\"name\":" + json_string(facts.columns[i].name) + ",\"unit\":" + json_string(facts.columns[i].unit) + "}";
  }
  out += "],\"interval\":";
  append_json_number(out, facts.interval_seconds);
  out += ",\"download\":";
  out += download_name.empty() ? "null" : json_string(download_name);
  return out + "}";
}

std::string rows_json(const std::string& session, std::uint64_t from, const RowBatch& rows,
                      const Progress& progress) {
  std::string out;
  // A size estimate to save reallocations, not a limit: 2000 rows of 2 values reserve 128 + 2000 *
  // 36 = 72128 bytes.
  out.reserve(128 + rows.size() * (12 + (rows.empty() ? 0 : rows.front().values.size() * 12)));
  out += "{\"session\":" + json_string(session) + ",\"from\":";
  append_uint(out, from);
  out += ",\"next\":";
  // From 40 with 10 rows gives 50; an empty batch gives back the same position.
  append_uint(out, from + rows.size());
  out += ",\"rows\":[";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const app::Row& row = rows[r];
    out += r ? ",[" : "[";
    append_json_number(out, row.elapsed_seconds);
    for (std::size_t c = 0; c < row.values.size(); ++c) {
      out += ',';
      // The status decides, not the number stored beside it. The null holds the place, so later
      // channels keep their column.
      if (row.statuses[c] == ORPHY_OK)
        append_json_number(out, row.values[c]);
      else
        out += "null";
    }
    out += ']';
  }
  out += "],\"lastWall\":";
  if (rows.empty())
    out += "null";
  else
    append_json_number(out, rows.back().wall_seconds);
  out += ",\"progress\":{\"rows\":";
  append_uint(out, progress.rows);
  out += ",\"skipped\":";
  append_uint(out, progress.skipped);
  out += ",\"answering\":";
  out += boolean(progress.answering);
  out += ",\"running\":";
  out += boolean(progress.running);
  out += ",\"ended\":";
  out += boolean(progress.ended);
  out += ",\"elapsed\":";
  append_json_number(out, progress.elapsed_seconds);
  return out + "}}";
}

}  // namespace orphy::view
