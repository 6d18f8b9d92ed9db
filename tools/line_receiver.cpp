#include "tools/line_receiver.h"

#include <algorithm>

namespace orphy::box {
namespace {

constexpr double bits_per_byte = 10.0;  // start, eight data bits, stop

}  // namespace

LineReceiver::LineReceiver(double pace_baud) : byte_interval_(pace_baud > 0 ? bits_per_byte / pace_baud : 0.0) {}

std::vector<ReceivedLine> LineReceiver::feed(std::string_view bytes, double now) {
  std::vector<ReceivedLine> lines;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A byte starts when the line is free and it has been written.
    line_free_at_ = std::max(line_free_at_, now) + byte_interval_;
    for (std::string& line : splitter_.feed(bytes.substr(i, 1))) lines.push_back({std::move(line), line_free_at_});
  }
  return lines;
}

}  // namespace orphy::box
