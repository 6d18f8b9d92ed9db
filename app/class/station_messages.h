// The messages a station publishes under PREFIX/STATION/ (meta, rows,
// state), read and checked. Anything from the broker is outside input: a
// message that does not hold what its topic promises is refused whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/column.h"

namespace orphy::classroom {

struct StationMeta {
  std::string station;
  std::string session;
  std::string start;             // the station's local time text of its start
  double start_wall = 0;
  double interval_seconds = 0;
  unsigned long ticks = 0;       // planned; 0 until stopped
  std::string format;            // "csv", "tsv", "csv-semicolon"
  std::vector<app::Column> columns;
  int decimals = 0;              // of the elapsed column
};

struct StationRow {
  std::string session;
  std::uint64_t row = 0;
  std::uint64_t tick = 0;
  double elapsed = 0;
  double wall = 0;
  std::string time;                             // the station's own time cell
  std::vector<std::optional<double>> values;    // none: an empty cell
  std::string status;                           // the station's status cell
};

enum class StationActivity { recording, finished, offline };

struct StationState {
  std::string session;           // empty for the last will
  StationActivity activity = StationActivity::offline;
  std::uint64_t rows = 0;        // finished only
  std::uint64_t skipped = 0;
  std::uint64_t missing = 0;
};

enum class MessageKind { meta, rows, state };

struct StationTopic {
  std::string station;
  MessageKind kind;
};

// At most this many value columns: the box has A0..A7 and B0..B5.
inline constexpr std::size_t max_columns = 14;
// Larger messages are not read at all.
inline constexpr std::size_t max_message_bytes = 16 * 1024;

// Letters, digits, '-', '_', '.'; not "." nor ".."; 1..64 characters. Such a
// name is safe as a file name and in a path.
bool valid_station_name(std::string_view name);

// "PREFIX/STATION/meta" -> {STATION, meta}; nothing for any other topic.
std::optional<StationTopic> split_topic(std::string_view prefix, std::string_view topic);

template <class T>
struct Parsed {
  std::optional<T> message;
  std::string error;  // when message is empty
};

Parsed<StationMeta> parse_meta(std::string_view payload);
Parsed<StationRow> parse_row(std::string_view payload);
Parsed<StationState> parse_state(std::string_view payload);

}  // namespace orphy::classroom
