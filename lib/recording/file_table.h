// A recording file read back: the three formats that the writer writes,
// told apart by the header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/recording/file_lines.h"

namespace orphy::recording {

struct FileTable {
  std::vector<FileColumn> columns;
  std::vector<double> elapsed;               // one per row
  std::vector<std::vector<double>> values;   // values[column][row]; NaN where the cell is empty
  // Each row's time and status cells, one after the other, NUL-terminated:
  // row r's time starts at texts[text_starts[2r]], its status at [2r + 1].
  std::string texts;
  std::vector<std::size_t> text_starts;
};

struct ReadResult {
  bool ok = false;
  std::size_t line = 0;   // where reading stopped, from 1
  std::string why;
};

// Reads the whole text of a recording file.
ReadResult read_file_table(std::string_view text, FileTable& table);

}  // namespace orphy::recording
