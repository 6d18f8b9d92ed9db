// What a recording tells on standard error: one message when readings go
// missing and one when they are back, the progress line on a terminal, and
// the summary at the end.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/lateness_stats.h"
#include "app/row_sink.h"
#include "app/row_text.h"

namespace orphy::app {

using Say = std::function<void(const std::string& line)>;  // one line, no LF

// One message per outage, however many rows it lasts, and one when it ends.
class OutageMessages final : public RowSink {
 public:
  explicit OutageMessages(Say say) : say_(std::move(say)) {}
  void begin(const RecordingStart& start) override;
  void row(const Row& row) override;
  void end(const RecordingEnd&) override {}

 private:
  Say say_;
  std::unique_ptr<RowText> status_;  // the file's own words for what is missing
  bool missing_ = false;
};

// Elapsed time, samples, skipped ticks and the latest values, redrawn in
// place at most five times a second. Only for a terminal.
class ProgressLine final : public RowSink {
 public:
  // `draw` gets the whole text to show, "" to clear the line at the end.
  explicit ProgressLine(std::function<void(const std::string&)> draw) : draw_(std::move(draw)) {}
  void begin(const RecordingStart& start) override;
  void row(const Row& row) override;
  void end(const RecordingEnd&) override { draw_(""); }

 private:
  std::function<void(const std::string&)> draw_;
  std::vector<Column> columns_;
  unsigned long ticks_ = 0;
  unsigned long rows_ = 0;
  unsigned long skipped_ = 0;
  double last_drawn_ = -1;
  std::string text_;
};

// The summary: samples, skipped ticks, missing readings, start lateness.
class Summary final : public RowSink {
 public:
  Summary(Say say, std::string destination) : say_(std::move(say)), destination_(std::move(destination)) {}
  void begin(const RecordingStart& start) override { interval_ = start.interval_seconds; }
  void row(const Row& row) override;
  void end(const RecordingEnd& end) override;

 private:
  Say say_;
  std::string destination_;
  double interval_ = 0;
  double last_elapsed_ = 0;
  LatenessStats lateness_;
};

}  // namespace orphy::app
