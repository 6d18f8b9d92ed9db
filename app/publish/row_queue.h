// The rows waiting to be published, between the recording thread and the
// publisher. Bounded: a row that finds the queue full is not queued and is
// counted (the newest is dropped, never one already handed to the broker, so
// what was queued goes out whole and in order; the gap shows in the row
// numbers). A row leaves the queue when the broker has acknowledged it.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "app/row_sink.h"

namespace orphy::app::publish {

// A row as the publisher gets it back: its number in the recording and its
// cells, in storage that the next copy reuses.
struct QueuedRow {
  unsigned long number = 0;
  unsigned long tick = 0;
  double elapsed_seconds = 0;
  double wall_seconds = 0;
  unsigned long skipped_before = 0;
  std::vector<double> values;
  std::vector<orphy_status> statuses;
  Row view() const;
};

struct QueueCounts {
  unsigned long rows = 0;          // offered by the recording
  unsigned long acknowledged = 0;  // published: the broker has them
  unsigned long dropped = 0;       // not queued: the queue was full
  unsigned long queued = 0;        // still waiting (sent or not) for the broker
};

class RowQueue {
 public:
  // Storage for `capacity` rows is reserved, not touched: memory grows with
  // the rows actually waiting.
  RowQueue(std::size_t capacity, std::size_t channels);

  // The recording thread: a copy under a short lock, no allocation. False
  // when the row was dropped.
  bool push(const Row& row);

  // The publisher. Positions count the rows queued so far (dropped ones
  // have none). Copies the row at `position` into `into`; false when it is
  // not (or no longer) queued.
  bool copy(unsigned long position, QueuedRow& into) const;
  // The first position not yet acknowledged: where a resend starts.
  unsigned long first_waiting() const;
  unsigned long end_position() const;
  bool acknowledged(unsigned long position) const;
  void acknowledge(unsigned long position);

  QueueCounts counts() const;

 private:
  struct Slot {
    unsigned long number;
    unsigned long tick;
    double elapsed_seconds;
    double wall_seconds;
    unsigned long skipped_before;
    std::size_t channels;
    bool acknowledged;
  };
  std::size_t capacity_;
  std::size_t channels_;
  std::unique_ptr<Slot[]> slots_;
  std::unique_ptr<double[]> values_;
  std::unique_ptr<orphy_status[]> statuses_;
  mutable std::mutex mutex_;
  unsigned long head_ = 0;  // oldest position still queued
  unsigned long tail_ = 0;  // next position to fill
  unsigned long rows_ = 0;
  unsigned long acknowledged_ = 0;
  unsigned long dropped_ = 0;
};

}  // namespace orphy::app::publish
