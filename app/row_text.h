// The lines of a recording file: the header, then one line per row.
//
//   elapsed (s),time,A0 (V),B2,status
//   0.000,2026-12-15T10:20:01.000+01:00,2.5098039215686274,1,
//   0.112,2026-12-15T10:20:01.112+01:00,,,A0 and B2: port lost
//
// A reading that failed leaves its cell empty; the status column says why,
// and how many ticks were skipped just before the row.
#pragma once

#include <string>
#include <vector>

#include "app/row_sink.h"
#include "app/table_format.h"

namespace orphy::app {

inline constexpr const char* elapsed_label = "elapsed (s)";
inline constexpr const char* time_label = "time";
inline constexpr const char* status_label = "status";

// "A0 (V)", or "B2" for a column without a unit.
std::string column_label(const Column& column);

// Why the readings of a row are missing and what was skipped before it,
// "" for a full row: "A3: box silent", "A0, B2: port lost",
// "2 ticks skipped before this row".
void append_row_status(std::string& text, const std::vector<Column>& columns, const Row& row);

class RowText {
 public:
  RowText(TableFormat format, const RecordingStart& start);

  // Each replaces `line` with the line and its LF; `line` keeps its
  // capacity, so rows cost no allocation once it has grown.
  void header(std::string& line) const;
  void row(std::string& line, const Row& row);

 private:
  TableStyle style_;
  int decimals_;
  std::vector<Column> columns_;
  std::string status_;
};

}  // namespace orphy::app
