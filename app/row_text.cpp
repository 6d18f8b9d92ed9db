/*
 * Puts recording rows into the file's text through a library writer that each RowText owns from
 * constructor to destructor. A Row is first recast as the library's struct without copying its
 * numbers, and the text that comes back is copied into the caller's string.
 */
#include "app/row_text.h"

#include <new>
#include <vector>

namespace orphy::app {

// Copies pointers and not arrays: values, statuses and note still belong to whoever filled the
// row. Fields not set here stay zero or null, time_text among them.
orphy_file_row file_row_of(const Row& row) {
  orphy_file_row out{};
  out.elapsed_seconds = row.elapsed_seconds;
  out.wall_seconds = row.wall_seconds;
  out.values = row.values.data();
  out.statuses = row.statuses.data();
  out.skipped_before = row.skipped_before;
  out.note = row.note;
  return out;
}

RowText::RowText(orphy_file_format format, const RecordingStart& start) {
  std::vector<orphy_file_column> columns;
  columns.reserve(start.columns.size());
  // The name and unit pointers are borrowed from start's strings, which outlive the call below.
  for (const Column& column : start.columns) columns.push_back({column.name.c_str(), column.unit.c_str()});
  if (orphy_file_writer_new(format, columns.data(), columns.size(), start.interval_seconds, &writer_) != ORPHY_OK)
    throw std::bad_alloc();
}

RowText::~RowText() { orphy_file_writer_free(writer_); }

void RowText::header(std::string& line) {
  const char* text = nullptr;
  std::size_t length = 0;
  if (orphy_file_writer_header(writer_, &text, &length) != ORPHY_OK) throw std::bad_alloc();
  line.assign(text, length);
}

void RowText::row(std::string& line, const Row& row) {
  const orphy_file_row file_row = file_row_of(row);
  const char* text = nullptr;
  std::size_t length = 0;
  if (orphy_file_writer_row(writer_, &file_row, sizeof file_row, &text, &length) != ORPHY_OK) {
    // A clock beyond the years a time cell shows: the row is kept with that cell empty.
    orphy_file_row without_time = file_row;
    // An empty text, unlike the null left by file_row_of, stands for the time cell itself. If the
    // row fails even so, the clock was not the cause and the call throws.
    without_time.time_text = "";
    if (orphy_file_writer_row(writer_, &without_time, sizeof without_time, &text, &length) != ORPHY_OK)
      throw std::bad_alloc();
  }
  line.assign(text, length);
}

void RowText::status(std::string& text, const Row& row) {
  const orphy_file_row file_row = file_row_of(row);
  const char* status = nullptr;
  std::size_t length = 0;
  if (orphy_file_writer_status(writer_, &file_row, sizeof file_row, &status, &length) != ORPHY_OK) {
    // Emptied, so that the status of an earlier row does not linger in the reused string.
    text.clear();
    return;
  }
  text.assign(status, length);
}

}  // namespace orphy::app
