/*
 * Turns topics and JSON payloads into typed values, checking fields as they are read. Each parse
 * function gives parse_with a reader; parse_with has object_of make the JSON object, then runs the
 * reader on it. The field helpers throw Refused at the first thing that does not fit, and
 * parse_with turns that into an error text, so a caller gets a whole message or a reason, not a
 * half-filled one. No state is shared between calls.
 */
#include "app/class/station_messages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace orphy::classroom {
namespace {

using nlohmann::json;

// Thrown by the readers and caught in parse_with, where its text becomes the error.
struct Refused {
  std::string why;
};

// A missing field refuses the whole message, while fields nobody asks for are ignored. The
// reference leads into the object and is valid only as long as that lives.
const json& field(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) throw Refused{std::string("no \"") + name + "\""};
  return *found;
}

std::string text_field(const json& object, const char* name, std::size_t max_length) {
  const json& value = field(object, name);
  if (!value.is_string()) throw Refused{std::string("\"") + name + "\" is not a text"};
  std::string text = value.get<std::string>();
  // Counted in bytes, not characters: "°C" is 3 in UTF-8.
  if (text.size() > max_length) throw Refused{std::string("\"") + name + "\" is too long"};
  return text;
}

double number_field(const json& object, const char* name) {
  const json& value = field(object, name);
  // Whole numbers pass too and are converted, so 2 and 2.0 are equally good.
  if (!value.is_number()) throw Refused{std::string("\"") + name + "\" is not a number"};
  const double number = value.get<double>();
  if (!std::isfinite(number)) throw Refused{std::string("\"") + name + "\" is not finite"};
  return number;
}

std::uint64_t count_field(const json& object, const char* name) {
  const json& value = field(object, name);
  // 5 passes; -1 is negative, 5.0 is a float, and -0 has been rewritten to -0.0 before parsing, so
  // all three are refused.
  if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0))
    throw Refused{std::string("\"") + name + "\" is not a whole number"};
  return value.get<std::uint64_t>();
}

// A fresh random id: hex digits. Anything else would end up in paths of the page.
std::string session_field(const json& object) {
  std::string session = text_field(object, "session", 64);
  // all_of is true for no characters at all, hence the separate test for empty.
  const bool hex = !session.empty() && std::all_of(session.begin(), session.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
  if (!hex) throw Refused{"\"session\" is not hex digits"};
  return session;
}

// The time cell goes into the rebuilt file as it is, unquoted: only the
// characters of an ISO 8601 time, so that it can never add a cell or a line.
std::string time_field(const json& object, const char* name) {
  std::string time = text_field(object, name, 40);
  const bool iso = std::all_of(time.begin(), time.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == ':' || c == 'T' || c == '.' || c == '+' || c == 'Z';
  });
  if (!iso) throw Refused{std::string("\"") + name + "\" is not an ISO 8601 time"};
  return time;
}

// Tab, CR and LF are below 0x20. The cast matters where char is signed: bytes of UTF-8 letters
// from 0x80 up would be negative there and be taken for control characters.
bool plain_text(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The JSON reader takes "-0" for the integer 0, but a station writes -0.0
// as "-0" and its file says "-0.0": such a token is read as a float.
std::string with_negative_zeros_as_floats(std::string_view payload) {
  std::string out;
  out.reserve(payload.size());
  bool in_string = false;
  // [-0,-0.5,"-0"] becomes [-0.0,-0.5,"-0"]: only a zero that ends its token is changed, and
  // nothing inside quotes.
  for (std::size_t i = 0; i < payload.size(); ++i) {
    const char c = payload[i];
    out += c;
    if (in_string) {
      // A backslash takes the next character along, so an escaped quote does not end the string.
      if (c == '\\' && i + 1 < payload.size()) out += payload[++i];
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '-' && i + 1 < payload.size() && payload[i + 1] == '0' &&
               (i + 2 == payload.size() || std::string_view(",]} \t\r\n").find(payload[i + 2]) != std::string_view::npos)) {
      // The minus is already in the output; this completes -0.0, and the step of i passes over the
      // 0.
      out += "0.0";
      ++i;
    }
  }
  return out;
}

json object_of(std::string_view payload) {
  // Tested first, so an oversized payload is neither copied nor parsed.
  if (payload.size() > max_message_bytes) throw Refused{"larger than " + std::to_string(max_message_bytes) + " bytes"};
  // The false turns parse exceptions off: bad text gives a discarded value, which must be tested
  // before anything else is asked of it.
  json object = json::parse(with_negative_zeros_as_floats(payload), nullptr, false);
  if (object.is_discarded()) throw Refused{"not JSON"};
  if (!object.is_object()) throw Refused{"not a JSON object"};
  return object;
}

// Both kinds of exception end here. The second catches what the library throws itself, where no
// field check came first.
template <class T, class Read>
Parsed<T> parse_with(std::string_view payload, Read read) {
  try {
    return {read(object_of(payload)), {}};
  } catch (const Refused& refused) {
    return {std::nullopt, refused.why};
  } catch (const json::exception& e) {
    return {std::nullopt, e.what()};
  }
}

}  // namespace

// "." and ".." consist of allowed characters but mean directories in a path, so they are excluded
// by name. A slash is not allowed, which keeps the name a single topic level and a single part of
// a file name.
bool valid_station_name(std::string_view name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// With prefix a/b, the topic a/b/bench-07/rows gives bench-07 and rows, while a/bc/x/rows fails
// because no slash follows the prefix. The size is tested before that character is read. A further
// level, as in bench-07/rows/x, leaves the kind "rows/x", which matches none.
std::optional<StationTopic> split_topic(std::string_view prefix, std::string_view topic) {
  if (!topic.starts_with(prefix) || topic.size() <= prefix.size() || topic[prefix.size()] != '/')
    return std::nullopt;
  topic.remove_prefix(prefix.size() + 1);
  const auto slash = topic.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view station = topic.substr(0, slash);
  const std::string_view kind = topic.substr(slash + 1);
  if (!valid_station_name(station)) return std::nullopt;
  if (kind == "meta") return StationTopic{std::string(station), MessageKind::meta};
  if (kind == "rows") return StationTopic{std::string(station), MessageKind::rows};
  if (kind == "state") return StationTopic{std::string(station), MessageKind::state};
  return std::nullopt;
}

Parsed<StationMeta> parse_meta(std::string_view payload) {
  return parse_with<StationMeta>(payload, [](const json& object) {
    // Checked before the other fields, so a message of another schema is refused for that and not
    // for a field it lacks.
    if (text_field(object, "schema", 64) != "orphy-station/1") throw Refused{"not schema orphy-station/1"};
    StationMeta meta;
    meta.station = text_field(object, "station", 64);
    if (!valid_station_name(meta.station)) throw Refused{"\"station\" is not a station name"};
    meta.session = session_field(object);
    meta.start = time_field(object, "start");
    meta.start_wall = number_field(object, "start_wall");
    meta.interval_seconds = number_field(object, "interval_seconds");
    // RebuiltFile hands this value to the library's writer, so zero and negative intervals stop
    // here.
    if (meta.interval_seconds <= 0) throw Refused{"\"interval_seconds\" is not above 0"};
    meta.ticks = static_cast<unsigned long>(count_field(object, "ticks"));
    meta.format = text_field(object, "format", 16);
    // RebuiltFile picks the file's ending and content type by these names.
    if (meta.format != "csv" && meta.format != "tsv" && meta.format != "csv-semicolon")
      throw Refused{"\"format\" is none of csv, tsv, csv-semicolon"};
    const json& columns = field(object, "columns");
    if (!columns.is_array() || columns.empty() || columns.size() > max_columns)
      throw Refused{"\"columns\" is not a list of 1 to 14 columns"};
    for (const json& column : columns) {
      if (!column.is_object()) throw Refused{"a column is not an object"};
      app::Column read{text_field(column, "name", 16), text_field(column, "unit", 16)};
      if (read.name.empty() || !plain_text(read.name) || !plain_text(read.unit))
        throw Refused{"a column's name or unit is not plain text"};
      meta.columns.push_back(std::move(read));
    }
    const std::uint64_t decimals = count_field(object, "decimals");
    // Tested while still 64 bits wide, so the cast to int cannot change the value.
    if (decimals > 9) throw Refused{"\"decimals\" is above 9"};
    meta.decimals = static_cast<int>(decimals);
    return meta;
  });
}

Parsed<StationRow> parse_row(std::string_view payload) {
  return parse_with<StationRow>(payload, [](const json& object) {
    StationRow row;
    row.session = session_field(object);
    row.row = count_field(object, "row");
    row.tick = count_field(object, "tick");
    row.elapsed = number_field(object, "elapsed");
    row.wall = number_field(object, "wall");
    row.time = time_field(object, "time");
    const json& values = field(object, "values");
    // A row does not say how many columns its station has, so only the upper bound is tested here;
    // keep_row compares the count with the meta.
    if (!values.is_array() || values.size() > max_columns) throw Refused{"\"values\" is not a list of values"};
    for (const json& value : values) {
      // null keeps its place: [1.5,null,3] gives three values with the second absent, so the later
      // ones stay under their columns.
      if (value.is_null()) {
        row.values.emplace_back();
      } else if (value.is_number() && std::isfinite(value.get<double>())) {
        row.values.emplace_back(value.get<double>());
      } else {
        throw Refused{"a value is neither a number nor null"};
      }
    }
    row.status = text_field(object, "status", 512);
    return row;
  });
}

Parsed<StationState> parse_state(std::string_view payload) {
  return parse_with<StationState>(payload, [](const json& object) {
    StationState state;
    const std::string activity = text_field(object, "state", 16);
    // Handled apart because offline may come without a session; the other two states must name
    // theirs.
    if (activity == "offline") {
      state.activity = StationActivity::offline;
      if (object.contains("session")) state.session = session_field(object);
      return state;
    }
    state.session = session_field(object);
    if (activity == "recording") {
      state.activity = StationActivity::recording;
    } else if (activity == "finished") {
      state.activity = StationActivity::finished;
      // The final count: view_of compares it with the highest row seen, which reveals rows lost at
      // the very end.
      state.rows = count_field(object, "rows");
      state.skipped = count_field(object, "skipped");
      state.missing = count_field(object, "missing");
    } else {
      throw Refused{"\"state\" is none of recording, finished, offline"};
    }
    return state;
  });
}

}  // namespace orphy::classroom
