// The recording's rows kept for the live view: appended by the recording's
// thread, read by the server's threads.
//
// The writer never waits for a reader: rows live in fixed chunks that are
// never moved, and a row becomes visible by one release store of the count.
// A reader that is descheduled while copying cannot delay a sample.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/column.h"
#include "app/row.h"
#include "orphy/orphy.h"

namespace orphy::view {

using app::Column;

// What the recording knows before its first row.
struct RecordingFacts {
  std::vector<Column> columns;
  double interval_seconds = 0;
  unsigned long ticks = 0;          // ticks planned
  double started_wall_seconds = 0;  // seconds since 1970 UTC
};

// Rows copied out of the store, each the command's own Row; their values
// and statuses live in the batch, so a batch moves but is never copied.
class RowBatch {
public:
  RowBatch() = default;
  RowBatch(RowBatch&&) = default;
  RowBatch& operator=(RowBatch&&) = default;
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const app::Row& operator[](std::size_t i) const { return rows_[i]; }
  const app::Row& back() const { return rows_.back(); }
  const app::Row& front() const { return rows_.front(); }
  auto begin() const { return rows_.begin(); }
  auto end() const { return rows_.end(); }

private:
  friend class RowStore;
  std::vector<app::Row> rows_;
  std::vector<double> values_;
  std::vector<orphy_status> statuses_;
};

// Figures of the recording so far.
struct Progress {
  std::uint64_t rows = 0;
  std::uint64_t skipped = 0;      // ticks the schedule could not keep
  bool answering = false;         // the last row had at least one reading
  bool running = false;           // begun and not yet ended
  bool ended = false;
  double elapsed_seconds = 0;     // of the last row
};

class RowStore {
public:
  static constexpr std::size_t rows_per_chunk = 4096;
  static constexpr std::size_t max_chunks = 16384;  // 67 million rows: 77 days at 0.1 s

  RowStore();
  ~RowStore();
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  // Writer side: one thread, in this order. begin may be called once.
  void begin(const RecordingFacts& facts);
  // Returns false when the store is full (the row is not kept).
  bool append(const orphy_sample& sample);
  void end(const orphy_record_summary& summary);

  // Reader side: any thread, any time.
  std::optional<RecordingFacts> facts() const;  // empty before begin
  Progress progress() const;
  // Rows [from, from + limit) that exist now, in order; skipped_before
  // counts the ticks since the row before (before row 0: since tick 0).
  RowBatch rows(std::uint64_t from, std::size_t limit) const;
  std::uint64_t count() const { return count_.load(std::memory_order_acquire); }

private:
  struct Chunk;
  Chunk* chunk_for_writing(std::uint64_t index);
  std::uint64_t tick_of(std::uint64_t index) const;
  double elapsed_of(std::uint64_t tick) const;  // the schedule's time: negative before a trigger

  mutable std::mutex facts_mutex_;  // begin and end only; never taken by append
  std::optional<RecordingFacts> facts_;
  std::optional<orphy_record_summary> summary_;

  std::size_t channels_ = 0;
  double interval_seconds_ = 0;
  std::unique_ptr<std::atomic<Chunk*>[]> chunks_;
  std::atomic<std::uint64_t> count_{0};
  std::atomic<std::uint64_t> last_tick_plus_one_{0};
  std::atomic<std::int64_t> zero_tick_{0};  // the tick at elapsed 0
  std::atomic<bool> answering_{false};
  std::atomic<int> phase_{0};  // 0 before begin, 1 running, 2 ended
};

}  // namespace orphy::view
