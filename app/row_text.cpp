#include "app/row_text.h"

#include "app/wall_time.h"

namespace orphy::app {

std::string column_label(const Column& column) {
  return column.unit.empty() ? column.name : column.name + " (" + column.unit + ")";
}

void append_row_status(std::string& text, const std::vector<Column>& columns, const Row& row) {
  // Channels that failed for the same reason are named together, in order.
  for (std::size_t i = 0; i < row.statuses.size() && i < columns.size(); ++i) {
    const orphy_status reason = row.statuses[i];
    if (reason == ORPHY_OK) continue;
    bool named_before = false;
    for (std::size_t j = 0; j < i; ++j) named_before = named_before || row.statuses[j] == reason;
    if (named_before) continue;
    if (!text.empty()) text += " / ";
    bool first = true;
    for (std::size_t j = i; j < row.statuses.size() && j < columns.size(); ++j) {
      if (row.statuses[j] != reason) continue;
      if (!first) text += ", ";
      text += columns[j].name;
      first = false;
    }
    text += ": ";
    text += orphy_status_text(reason);
  }
  if (row.skipped_before > 0) {
    if (!text.empty()) text += " / ";
    text += std::to_string(row.skipped_before);
    text += row.skipped_before == 1 ? " tick skipped before this row" : " ticks skipped before this row";
  }
  if (!row.note.empty()) {
    if (!text.empty()) text += " / ";
    text += row.note;
  }
}

RowText::RowText(TableFormat format, const RecordingStart& start)
    : style_(style_of(format)), decimals_(decimals_for(start.interval_seconds)), columns_(start.columns) {}

void RowText::header(std::string& line) const {
  line.clear();
  append_text(line, elapsed_label, style_);
  line += style_.separator;
  append_text(line, time_label, style_);
  for (const Column& column : columns_) {
    line += style_.separator;
    append_text(line, column_label(column), style_);
  }
  line += style_.separator;
  append_text(line, status_label, style_);
  line += '\n';
}

void RowText::row(std::string& line, const Row& row) {
  line.clear();
  append_fixed(line, row.elapsed_seconds, decimals_, style_);
  line += style_.separator;
  append_iso_time(line, row.wall_seconds);
  for (std::size_t i = 0; i < row.values.size(); ++i) {
    line += style_.separator;
    if (row.statuses[i] == ORPHY_OK) append_number(line, row.values[i], style_, !columns_[i].unit.empty());
  }
  line += style_.separator;
  status_.clear();
  append_row_status(status_, columns_, row);
  append_text(line, status_, style_);
  line += '\n';
}

}  // namespace orphy::app
