#include "tools/line_sender.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orphy::box {
namespace {

constexpr double bits_per_byte = 10.0;  // start, eight data bits, stop
constexpr double line_baud = 9600.0;

// The flood's n-th byte: every value but CR in turn, NUL and 0xFF included.
char flood_byte(unsigned n) {
  const unsigned value = n % 255;
  return static_cast<char>(value < '\r' ? value : value + 1);
}

}  // namespace

LineSender::LineSender(double pace_baud)
    : byte_interval_(pace_baud > 0 ? bits_per_byte / pace_baud : 0.0),
      flood_interval_(bits_per_byte / (pace_baud > 0 ? pace_baud : line_baud)) {}

void LineSender::add(std::vector<SendStep> steps) {
  for (auto& step : steps) steps_.push_back(std::move(step));
}

bool LineSender::write_byte(int fd, char byte, double now) {
  for (;;) {
    const ssize_t sent = write(fd, &byte, 1);
    if (sent == 1) {
      next_byte_at_ = now + byte_interval_;
      return true;
    }
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

LineSender::Progress LineSender::pump(int fd, double now) {
  while (!steps_.empty()) {
    SendStep& step = steps_.front();
    if (now < step.at) return Progress::waiting;
    switch (step.kind) {
      case SendStep::Kind::vanish:
        return Progress::vanish;
      case SendStep::Kind::flood:
        if (now >= step.until) break;
        if (now < next_byte_at_) return Progress::waiting;
        if (!write_byte(fd, flood_byte(flood_count_), now)) return Progress::blocked;
        ++flood_count_;
        next_byte_at_ = now + flood_interval_;
        return Progress::waiting;
      case SendStep::Kind::bytes:
        if (byte_interval_ > 0) {
          if (offset_ < step.bytes.size()) {
            const double due = paced_byte_due(step);
            if (now < due) return Progress::waiting;
            if (!write_byte(fd, step.bytes[offset_], now)) return Progress::blocked;
            // A line's bit clock does not drift with the box's wake-ups: a byte
            // sent a little late does not delay the next. Later than a byte
            // time (a line that took nothing for a while), pacing starts afresh.
            next_byte_at_ = std::max(due, now - byte_interval_) + byte_interval_;
            ++offset_;
          }
          if (offset_ < step.bytes.size()) return Progress::waiting;
        } else {
          while (offset_ < step.bytes.size()) {
            const ssize_t sent = write(fd, step.bytes.data() + offset_, step.bytes.size() - offset_);
            if (sent > 0) {
              offset_ += static_cast<std::size_t>(sent);
            } else if (!(sent < 0 && errno == EINTR)) {
              return Progress::blocked;
            }
          }
        }
        break;
    }
    steps_.pop_front();
    offset_ = 0;
  }
  return Progress::idle;
}

// A paced byte reaches the other end when its ten bits are through, so the
// first byte of an answer comes one byte time after the answer is due.
double LineSender::paced_byte_due(const SendStep& step) const {
  return offset_ == 0 ? std::max(step.at + byte_interval_, next_byte_at_) : next_byte_at_;
}

std::optional<double> LineSender::next_due() const {
  if (steps_.empty()) return std::nullopt;
  const SendStep& step = steps_.front();
  const bool sends_bytes = step.kind == SendStep::Kind::flood ||
                           (step.kind == SendStep::Kind::bytes && offset_ < step.bytes.size());
  if (!sends_bytes) return step.at;
  if (step.kind == SendStep::Kind::bytes && byte_interval_ > 0) return paced_byte_due(step);
  return std::max(step.at, next_byte_at_);
}

}  // namespace orphy::box
