// The box's side of the line as it takes commands: at a paced rate every
// byte needs its ten bits of line time, so a command is complete only once
// its CR has crossed the line, not when the program wrote it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/box_commands.h"

namespace orphy::box {

struct ReceivedLine {
  std::string line;  // without its CR
  double at = 0;     // when its CR has arrived (seconds, monotonic)
};

class LineReceiver {
 public:
  // pace_baud 0: bytes count as arrived when the box reads them.
  explicit LineReceiver(double pace_baud);

  // Bytes the box read at `now`; the lines they complete.
  std::vector<ReceivedLine> feed(std::string_view bytes, double now);

 private:
  CommandSplitter splitter_;
  double byte_interval_;
  double line_free_at_ = 0;  // the previous byte's end on the line
};

}  // namespace orphy::box
