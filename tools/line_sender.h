// Sends the planned steps to the pseudo-terminal's master in order, each not
// before its time, byte by byte at the paced rate when there is one.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "tools/misbehaviour.h"

namespace orphy::box {

class LineSender {
 public:
  // pace_baud 0: bytes go out as fast as the line takes them; a flood then
  // runs at the line's real 9600 baud.
  explicit LineSender(double pace_baud);

  void add(std::vector<SendStep> steps);

  enum class Progress { idle, waiting, blocked, vanish };
  // Writes what is due by `now`. blocked: the line takes nothing more until
  // it becomes writable; vanish: a vanish step has been reached.
  Progress pump(int fd, double now);

  // When pump next has something to do, if it waits for time alone.
  std::optional<double> next_due() const;

 private:
  bool write_byte(int fd, char byte, double now);
  double paced_byte_due(const SendStep& step) const;

  std::deque<SendStep> steps_;
  std::size_t offset_ = 0;  // bytes of the front step already sent
  double byte_interval_;
  double flood_interval_;
  double next_byte_at_ = 0;
  unsigned flood_count_ = 0;
};

}  // namespace orphy::box
