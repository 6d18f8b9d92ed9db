// Where the rows of a recording go: the file (or standard output), the
// progress line, the messages about missing readings, a live view. The
// record command hands every sink the same calls in the same order:
// begin once, row for each sample as soon as it is taken, end once.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/column.h"
#include "app/row.h"
#include "orphy/orphy.h"

namespace orphy::app {

struct RecordingStart {
  std::vector<Column> columns;
  double interval_seconds = 0;
  unsigned long ticks = 0;       // ticks planned; 0 until stopped
  double wall_seconds = 0;       // when the recording started (seconds since 1970, UTC)
};

struct RecordingEnd {
  orphy_record_summary summary{};
  unsigned long ticks = 0;       // ticks planned; 0 until stopped
  bool interrupted = false;      // SIGINT or SIGTERM
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void begin(const RecordingStart& start) = 0;
  virtual void row(const Row& row) = 0;
  virtual void end(const RecordingEnd& end) = 0;
  // Empty while the sink can go on; once it cannot (disk full), why. The
  // recording then stops after the current row.
  virtual std::string failure() const { return {}; }
};

}  // namespace orphy::app
