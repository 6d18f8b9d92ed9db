/*
 * Turns a recording's rows into text for a person through three independent sinks, which share
 * only the helpers here and keep their own state from row to row. Call begin before the first row:
 * OutageMessages makes there the RowText it later uses without a check, and ProgressLine takes its
 * columns and tick total from it. Text leaves through the callbacks given at construction.
 */
#include "app/message_sinks.h"

#include <cstdio>

#include "app/row_text.h"

namespace orphy::app {
namespace {

std::string seconds_text(double seconds, const char* format = "%.3f s") {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, seconds);
  return buffer;
}

bool any_missing(const Row& row) {
  for (const orphy_status status : row.statuses)
    if (status != ORPHY_OK) return true;
  return false;
}

bool port_lost(const Row& row) {
  for (const orphy_status status : row.statuses)
    if (status == ORPHY_ERR_PORT_LOST || status == ORPHY_ERR_SILENT) return true;
  return false;
}

}  // namespace

void OutageMessages::begin(const RecordingStart& start) {
  status_ = std::make_unique<RowText>(ORPHY_FILE_CSV, start);
}

// Speaks only when the state changes: rows good, missing, missing, good give two messages, at the
// second and fourth row. An outage still open at the end gets no closing message.
void OutageMessages::row(const Row& row) {
  const bool missing = any_missing(row);
  if (missing && !missing_) {
    Row reasons_only = row;
    // Ticks skipped before this row are no reason for its missing readings, so the copy hides them
    // from the status text.
    reasons_only.skipped_before = 0;
    std::string reasons;
    status_->status(reasons, reasons_only);
    std::string line = "readings missing from " + seconds_text(row.elapsed_seconds) + " (" + reasons + ")";
    // Decided by the outage's first row alone; a port lost later in the same outage adds no note.
    if (port_lost(row)) line += "; trying to reopen the port every 0.5 s";
    say_(line);
  } else if (!missing && missing_) {
    say_("readings back at " + seconds_text(row.elapsed_seconds));
  }
  missing_ = missing;
}

void ProgressLine::begin(const RecordingStart& start) {
  columns_ = start.columns;
  ticks_ = start.ticks;
  text_.reserve(160);
}

void ProgressLine::row(const Row& row) {
  ++rows_;
  skipped_ += row.skipped_before;
  // ticks_ is 0 for a recording until stopped: it has no last row, nor a total.
  const bool last = ticks_ > 0 && row.tick + 1 >= ticks_;
  // The counters above are already updated, so rows not drawn still count. The first row
  // (last_drawn_ is -1) and the last are drawn at once; after a draw at 10.00 s, a row at 10.15 s
  // is passed over and one at 10.25 s is drawn.
  if (!last && last_drawn_ >= 0 && row.wall_seconds - last_drawn_ < 0.2) return;
  last_drawn_ = row.wall_seconds;
  char buffer[96];
  if (ticks_ > 0)
    std::snprintf(buffer, sizeof buffer, "%.1f s  %lu/%lu samples  %lu skipped ", row.elapsed_seconds, rows_, ticks_,
                  skipped_);
  else
    std::snprintf(buffer, sizeof buffer, "%.1f s  %lu samples  %lu skipped ", row.elapsed_seconds, rows_, skipped_);
  text_ = buffer;
  for (std::size_t i = 0; i < row.values.size() && i < columns_.size(); ++i) {
    text_ += ' ';
    text_ += columns_[i].name;
    text_ += ' ';
    if (row.statuses[i] != ORPHY_OK) {
      text_ += "--";
      continue;
    }
    // A column without a unit is shown as a whole number.
    std::snprintf(buffer, sizeof buffer, columns_[i].unit.empty() ? "%.0f" : "%.3f", row.values[i]);
    text_ += buffer;
    if (!columns_[i].unit.empty()) text_ += " " + columns_[i].unit;
  }
  draw_(text_);
}

void Summary::row(const Row& row) {
  lateness_.add(row.lateness_seconds);
  last_elapsed_ = row.elapsed_seconds;
}

void Summary::end(const RecordingEnd& end) {
  const orphy_record_summary& s = end.summary;
  std::string line = std::to_string(s.samples) + (s.samples == 1 ? " sample" : " samples") + " every " +
                     seconds_text(interval_, "%g s") + " to " + destination_;
  if (end.interrupted) line += ", stopped by a signal at " + seconds_text(last_elapsed_);
  line += "; ticks skipped: " + std::to_string(s.skipped) + "; rows with missing readings: " + std::to_string(s.missing);
  say_(line);
  if (lateness_.count() > 0)
    say_("start lateness: median " + seconds_text(lateness_.quantile(0.5) * 1000, "%.3f ms") + ", 99th percentile " +
         seconds_text(lateness_.quantile(0.99) * 1000, "%.3f ms") + ", last " +
         seconds_text(lateness_.last() * 1000, "%.3f ms"));
  const unsigned long lacking = s.missing + s.skipped;
  // With 100 ticks, 3 rows with missing readings and 2 skipped ticks, this says 5 of 100. A
  // recording without a tick total counts samples plus skipped instead.
  if (lacking > 0 && !end.interrupted)
    say_(std::to_string(lacking) + " of " + std::to_string(end.ticks > 0 ? end.ticks : s.samples + s.skipped) +
         " samples missing (" +
         std::to_string(s.missing) + " rows with empty cells, " + std::to_string(s.skipped) + " ticks skipped)");
}

}  // namespace orphy::app
