// A recording file read back for the plot, through the library's reader
// (orphy_file_read): the three formats that `orphy record` writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/column.h"

namespace orphy::app {

struct RecordingTable {
  std::vector<Column> columns;
  std::vector<double> elapsed;               // one per row
  std::vector<std::vector<double>> values;   // values[column][row]; NaN where the cell is empty
  std::string first_time;                    // the time cell of the first row
};

struct ReadResult {
  bool ok = false;
  std::size_t line = 0;   // where reading stopped, from 1
  std::string why;
};

// Reads the whole text of a recording file.
ReadResult read_recording(std::string_view text, RecordingTable& table);

// Reads the file; a file that cannot be opened is reported at line 0.
ReadResult read_recording_file(const std::string& path, RecordingTable& table);

}  // namespace orphy::app
