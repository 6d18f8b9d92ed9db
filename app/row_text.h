// The lines of the recording file, written by the library's writer
// (orphy_file_writer): the file sink and the view's download both use it,
// so the two give the same bytes.
#pragma once

#include <string>

#include "app/row_sink.h"
#include "orphy/orphy.h"

namespace orphy::app {

// The writer's row for a sink's row; `row` must outlive it.
orphy_file_row file_row_of(const Row& row);

class RowText {
 public:
  // Throws std::bad_alloc when the library cannot make the writer.
  RowText(orphy_file_format format, const RecordingStart& start);
  ~RowText();
  RowText(const RowText&) = delete;
  RowText& operator=(const RowText&) = delete;

  // Each replaces `line` with the line and its LF; `line` keeps its
  // capacity, so rows cost no allocation once it has grown.
  void header(std::string& line);
  void row(std::string& line, const Row& row);
  // The status cell's text: "A3: box silent / 2 ticks skipped before this row".
  void status(std::string& text, const Row& row);

 private:
  orphy_file_writer* writer_ = nullptr;
};

}  // namespace orphy::app
