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

#include "lib/recording/file_cells.h"
#include "orphy/orphy.h"

namespace orphy::recording {

inline constexpr const char* elapsed_label = "elapsed (s)";
inline constexpr const char* time_label = "time";
inline constexpr const char* status_label = "status";

struct FileColumn {
  std::string name;  // "A0", "T"
  std::string unit;  // "V", "°C", or "" for none
};

// "A0 (V)", or "B2" for a column without a unit.
std::string column_label(const FileColumn& column);

class FileLines {
 public:
  FileLines(orphy_file_format format, std::vector<FileColumn> columns, double interval_seconds);

  // Each replaces `line` with the line and its LF; `line` keeps its
  // capacity, so rows cost no allocation once it has grown. `row` holds
  // values and statuses for every column (statuses may be null: all read).
  void header(std::string& line) const;
  // False, with `line` unusable, when the row's wall time has no text.
  bool row(std::string& line, const orphy_file_row& row);

  // Why the readings of a row are missing, what was skipped before it, and
  // the row's note, "" for a full row: "A3: box silent", "A0, B2: port lost",
  // "2 ticks skipped before this row". Appended to `text`.
  void append_status(std::string& text, const orphy_file_row& row) const;

 private:
  TableStyle style_;
  int decimals_;
  std::vector<FileColumn> columns_;
  std::string status_;
};

}  // namespace orphy::recording
