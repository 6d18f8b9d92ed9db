/*
 * A ring buffer shared by two threads under one mutex. Positions only grow and map to a slot by
 * their remainder; those from head_ up to tail_ are held. push() advances tail_, and acknowledge()
 * advances head_ to free slots.
 */
#include "app/publish/row_queue.h"

#include <algorithm>

namespace orphy::app::publish {

// The row number is left out; send_waiting_rows passes it beside this row.
Row QueuedRow::view() const {
  Row row;
  row.tick = tick;
  row.elapsed_seconds = elapsed_seconds;
  row.wall_seconds = wall_seconds;
  row.skipped_before = skipped_before;
  row.values = values;
  row.statuses = statuses;
  return row;
}

RowQueue::RowQueue(std::size_t capacity, std::size_t channels)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      channels_(channels),
      slots_(std::make_unique_for_overwrite<Slot[]>(capacity_)),
      values_(std::make_unique_for_overwrite<double[]>(capacity_ * channels_)),
      statuses_(std::make_unique_for_overwrite<orphy_status[]>(capacity_ * channels_)) {}

bool RowQueue::push(const Row& row) {
  std::lock_guard lock(mutex_);
  // Numbered before the test for room, so a dropped row uses up a number and leaves a visible gap.
  const unsigned long number = rows_++;
  if (tail_ - head_ >= capacity_) {
    ++dropped_;
    return false;
  }
  const std::size_t at = tail_ % capacity_;
  const std::size_t channels = std::min(row.values.size(), channels_);
  // The storage starts uninitialised, so every field is written here, under the lock, before tail_
  // makes the slot readable.
  slots_[at] = {number, row.tick, row.elapsed_seconds, row.wall_seconds, row.skipped_before, channels, false};
  std::copy_n(row.values.begin(), channels, values_.get() + at * channels_);
  std::copy_n(row.statuses.begin(), channels, statuses_.get() + at * channels_);
  ++tail_;
  return true;
}

bool RowQueue::copy(unsigned long position, QueuedRow& into) const {
  std::lock_guard lock(mutex_);
  if (position < head_ || position >= tail_) return false;
  const std::size_t at = position % capacity_;
  const Slot& slot = slots_[at];
  into.number = slot.number;
  into.tick = slot.tick;
  into.elapsed_seconds = slot.elapsed_seconds;
  into.wall_seconds = slot.wall_seconds;
  into.skipped_before = slot.skipped_before;
  into.values.assign(values_.get() + at * channels_, values_.get() + at * channels_ + slot.channels);
  into.statuses.assign(statuses_.get() + at * channels_, statuses_.get() + at * channels_ + slot.channels);
  return true;
}

unsigned long RowQueue::first_waiting() const {
  std::lock_guard lock(mutex_);
  return head_;
}

unsigned long RowQueue::end_position() const {
  std::lock_guard lock(mutex_);
  return tail_;
}

bool RowQueue::acknowledged(unsigned long position) const {
  std::lock_guard lock(mutex_);
  // The order matters: a slot below head_ may already hold a newer row, so its flag is not
  // consulted.
  return position < head_ || (position < tail_ && slots_[position % capacity_].acknowledged);
}

void RowQueue::acknowledge(unsigned long position) {
  std::lock_guard lock(mutex_);
  if (position < head_ || position >= tail_) return;
  Slot& slot = slots_[position % capacity_];
  if (slot.acknowledged) return;
  // With 4, 5 and 6 held, acknowledging 5 leaves head_ at 4; acknowledging 4 then moves it to 6.
  // Until then 5 still takes up room.
  slot.acknowledged = true;
  ++acknowledged_;
  while (head_ < tail_ && slots_[head_ % capacity_].acknowledged) ++head_;
}

QueueCounts RowQueue::counts() const {
  std::lock_guard lock(mutex_);
  // Taken under one lock so the numbers agree: 10 offered, 6 acknowledged and 1 dropped leave 3
  // queued.
  return {rows_, acknowledged_, dropped_, rows_ - acknowledged_ - dropped_};
}

}  // namespace orphy::app::publish
