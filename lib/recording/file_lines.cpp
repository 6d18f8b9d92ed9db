/*
 * Composes the header and the rows of a recording as complete lines, with the cells in the same
 * order in both: elapsed time, wall time, channels, status. A separator is written before every
 * cell but the first, even when the cell stays empty, so each row has as many cells as the header.
 * The style and the number of decimals are settled once, at construction. Writing a row reuses a
 * member as scratch space, so one object cannot serve two threads at once.
 */
#include "lib/recording/file_lines.h"

#include <cmath>

#include "lib/recording/wall_time_text.h"

namespace orphy::recording {
namespace {

orphy_status status_at(const orphy_file_row& row, std::size_t column) {
  return row.statuses == nullptr ? ORPHY_OK : row.statuses[column];
}

// Puts a slash between the parts of a status. It looks at the whole text, so text the caller had
// there before counts as a part.
void add_part(std::string& text) {
  if (!text.empty()) text += " / ";
}

}  // namespace

std::string column_label(const FileColumn& column) {
  return column.unit.empty() ? column.name : column.name + " (" + column.unit + ")";
}

FileLines::FileLines(orphy_file_format format, std::vector<FileColumn> columns, double interval_seconds)
    : style_(style_of(format)), decimals_(decimals_for(interval_seconds)), columns_(std::move(columns)) {}

void FileLines::append_status(std::string& text, const orphy_file_row& row) const {
  // Columns that failed for the same reason are named together, in order.
  if (row.statuses != nullptr) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const orphy_status reason = row.statuses[i];
      if (reason == ORPHY_OK) continue;
      bool named_before = false;
      // A reason seen in an earlier column has been written with all its columns already. If A0
      // and A2 share one reason and A3 has another, i = 0 writes "A0, A2: ...", i = 2 is passed
      // over and i = 3 adds " / A3: ...".
      for (std::size_t j = 0; j < i; ++j) named_before = named_before || row.statuses[j] == reason;
      if (named_before) continue;
      add_part(text);
      bool first = true;
      for (std::size_t j = i; j < columns_.size(); ++j) {
        if (row.statuses[j] != reason) continue;
        if (!first) text += ", ";
        text += columns_[j].name;
        first = false;
      }
      text += ": ";
      text += orphy_status_text(reason);
    }
  }
  if (row.skipped_before > 0) {
    add_part(text);
    text += std::to_string(row.skipped_before);
    text += row.skipped_before == 1 ? " tick skipped before this row" : " ticks skipped before this row";
  }
  if (row.note != nullptr && row.note[0] != '\0') {
    add_part(text);
    text += row.note;
  }
}

void FileLines::header(std::string& line) const {
  line.clear();
  append_text(line, elapsed_label, style_);
  line += style_.separator;
  append_text(line, time_label, style_);
  for (const FileColumn& column : columns_) {
    line += style_.separator;
    append_text(line, column_label(column), style_);
  }
  line += style_.separator;
  append_text(line, status_label, style_);
  line += '\n';
}

bool FileLines::row(std::string& line, const orphy_file_row& row) {
  line.clear();
  append_fixed(line, row.elapsed_seconds, decimals_, style_);
  line += style_.separator;
  // A ready time text takes precedence; wall_seconds is used only without one.
  if (row.time_text != nullptr) {
    append_text(line, row.time_text, style_);
  } else if (!append_iso_time(line, row.wall_seconds)) {
    return false;
  }
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    line += style_.separator;
    // A value that is not finite leaves its cell empty too, since the table reader accepts neither
    // "nan" nor "inf". Only columns with a unit get the forced decimal, so a binary input stays
    // "1".
    if (status_at(row, i) == ORPHY_OK && std::isfinite(row.values[i]))
      append_number(line, row.values[i], style_, !columns_[i].unit.empty());
  }
  line += style_.separator;
  // The status is built apart because append_text has to see all of it to decide on quotes: the
  // comma in "A0, B2" calls for them in comma-separated files.
  status_.clear();
  append_status(status_, row);
  append_text(line, status_, style_);
  line += '\n';
  return true;
}

}  // namespace orphy::recording
