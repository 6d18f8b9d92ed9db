/*
 * Keeps a recording's rows in memory so that one thread can append while others read without
 * holding it up. begin stores the facts and opens the store, append fills the next slot and then
 * raises count_, and end closes it. Readers load count_ first and touch only rows below it, which
 * are not written again. The mutex covers the facts and the summary alone; the rows rely on the
 * release and acquire order of phase_, count_ and the chunk pointers.
 */
#include "app/view/row_store.h"

#include <algorithm>
#include <cmath>

namespace orphy::view {

// One allocation for rows_per_chunk rows; never moved once published.
struct RowStore::Chunk {
  // The arrays start uninitialised, which is sound only because readers stay below count_ and
  // append fills every channel of a row first.
  explicit Chunk(std::size_t channels)
      : ticks(new std::uint64_t[rows_per_chunk]),
        walls(new double[rows_per_chunk]),
        values(new double[rows_per_chunk * channels]),
        statuses(new std::uint8_t[rows_per_chunk * channels]) {}
  std::unique_ptr<std::uint64_t[]> ticks;
  std::unique_ptr<double[]> walls;
  // Row after row, with a row's channels side by side: with 3 channels, channel 2 of row 904 in
  // the chunk is at 904 * 3 + 2 = 2714.
  std::unique_ptr<double[]> values;
  std::unique_ptr<std::uint8_t[]> statuses;
};

RowStore::RowStore() : chunks_(new std::atomic<Chunk*>[max_chunks]) {
  for (std::size_t i = 0; i < max_chunks; ++i) chunks_[i].store(nullptr, std::memory_order_relaxed);
}

RowStore::~RowStore() {
  // Chunks are owned through these raw pointers, so they are freed here; no reader or writer may
  // still be at work.
  for (std::size_t i = 0; i < max_chunks; ++i) delete chunks_[i].load(std::memory_order_relaxed);
}

void RowStore::begin(const RecordingFacts& facts) {
  std::lock_guard lock(facts_mutex_);
  // A second call changes nothing: channels_ fixes the size of the chunks and must stay the same
  // once rows exist.
  if (facts_) return;
  facts_ = facts;
  channels_ = facts.columns.size();
  interval_seconds_ = facts.interval_seconds;
  // Stored last, so that a thread which sees phase 1 also sees channels_ and interval_seconds_,
  // which are read without the lock.
  phase_.store(1, std::memory_order_release);
}

// A chunk is made when its first row arrives: index 5000 belongs to chunk 1, at place 904. Only
// the writer stores these pointers, so its own load can be relaxed; the release store lets readers
// see the finished chunk.
RowStore::Chunk* RowStore::chunk_for_writing(std::uint64_t index) {
  const std::uint64_t number = index / rows_per_chunk;
  if (number >= max_chunks) return nullptr;
  Chunk* chunk = chunks_[number].load(std::memory_order_relaxed);
  if (!chunk) {
    chunk = new Chunk(channels_);
    chunks_[number].store(chunk, std::memory_order_release);
  }
  return chunk;
}

bool RowStore::append(const orphy_sample& sample) {
  // Rows are also turned down before begin and after end, not only when the store is full.
  if (phase_.load(std::memory_order_acquire) != 1) return false;
  const std::uint64_t index = count_.load(std::memory_order_relaxed);
  Chunk* chunk = chunk_for_writing(index);
  if (!chunk) return false;
  const std::size_t at = index % rows_per_chunk;
  chunk->ticks[at] = sample.tick;
  chunk->walls[at] = sample.wall_seconds;
  bool any_reading = false;
  for (std::size_t c = 0; c < channels_; ++c) {
    // A channel the sample lacks, or one whose status is not ORPHY_OK, is stored as 0.0; the
    // status beside it tells that from a real zero.
    const bool present = c < sample.channel_count && sample.statuses[c] == ORPHY_OK;
    chunk->values[at * channels_ + c] = present ? sample.values[c] : 0.0;
    chunk->statuses[at * channels_ + c] = static_cast<std::uint8_t>(
        c < sample.channel_count ? sample.statuses[c] : ORPHY_ERR_ARGUMENT);
    any_reading = any_reading || present;
  }
  answering_.store(any_reading, std::memory_order_relaxed);
  // A recording that starts on a trigger hands first the rows kept from
  // before it, at negative elapsed times: the schedule's zero is then a
  // later tick, which the first row tells.
  if (index == 0)
    zero_tick_.store(static_cast<std::int64_t>(sample.tick) -
                         (interval_seconds_ > 0 ? std::llround(sample.elapsed_seconds / interval_seconds_) : 0),
                     std::memory_order_relaxed);
  last_tick_plus_one_.store(sample.tick + 1, std::memory_order_relaxed);
  // This publishes the row, so it must stay after all the writes above; a reader that sees the new
  // count sees the row whole.
  count_.store(index + 1, std::memory_order_release);
  return true;
}

void RowStore::end(const orphy_record_summary& summary) {
  std::lock_guard lock(facts_mutex_);
  summary_ = summary;
  // Set after the summary, so that progress finds the summary once it reads phase 2.
  phase_.store(2, std::memory_order_release);
}

std::optional<RecordingFacts> RowStore::facts() const {
  std::lock_guard lock(facts_mutex_);
  return facts_;
}

Progress RowStore::progress() const {
  Progress p;
  const int phase = phase_.load(std::memory_order_acquire);
  p.rows = count_.load(std::memory_order_acquire);
  const std::uint64_t ticks = last_tick_plus_one_.load(std::memory_order_relaxed);
  // Ticks count from 0, so after a last tick of 9 with 7 rows stored, 10 - 7 = 3 were skipped.
  p.skipped = ticks > p.rows ? ticks - p.rows : 0;
  p.answering = answering_.load(std::memory_order_relaxed);
  p.running = phase == 1;
  p.ended = phase == 2;
  p.elapsed_seconds = ticks ? elapsed_of(ticks - 1) : 0.0;
  if (p.ended) {
    std::lock_guard lock(facts_mutex_);
    // Rows show a gap only when a later row follows it; the summary can also count ticks lost
    // after the last row.
    if (summary_) p.skipped = std::max<std::uint64_t>(p.skipped, summary_->skipped);
  }
  return p;
}

double RowStore::elapsed_of(std::uint64_t tick) const {
  // Subtracted as signed numbers, since a tick may lie before the zero: tick 20 with the zero at
  // 50 and 0.1 s gives -3 s.
  return static_cast<double>(static_cast<std::int64_t>(tick) - zero_tick_.load(std::memory_order_relaxed)) *
         interval_seconds_;
}

std::uint64_t RowStore::tick_of(std::uint64_t index) const {
  // The index must be below a count already read, or the chunk may not exist yet.
  return chunks_[index / rows_per_chunk].load(std::memory_order_acquire)->ticks[index % rows_per_chunk];
}

RowBatch RowStore::rows(std::uint64_t from, std::size_t limit) const {
  RowBatch out;
  if (phase_.load(std::memory_order_acquire) == 0) return out;
  const std::uint64_t available = count_.load(std::memory_order_acquire);
  if (from >= available) return out;
  // Cut to what exists: with 10 rows, from 8 and limit 5 give 2.
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(available, from + limit) - from);
  // Filled first and pointed into after, so no row points into a buffer that grew.
  out.values_.resize(count * channels_);
  out.statuses_.resize(count * channels_);
  out.rows_.resize(count);
  // The tick expected next. After a row at tick 4 it is 5, so a row at tick 7 reports 2 skipped.
  // The row before `from` is looked up, so a batch starting midway counts its first gap too.
  std::uint64_t before = from == 0 ? 0 : tick_of(from - 1) + 1;
  for (std::size_t r = 0; r < count; ++r) {
    const std::uint64_t index = from + r;
    const Chunk* chunk = chunks_[index / rows_per_chunk].load(std::memory_order_acquire);
    const std::size_t at = index % rows_per_chunk;
    app::Row& row = out.rows_[r];
    const std::uint64_t tick = chunk->ticks[at];
    row.tick = static_cast<unsigned long>(tick);
    row.elapsed_seconds = elapsed_of(tick);
    row.wall_seconds = chunk->walls[at];
    row.skipped_before = static_cast<unsigned long>(tick > before ? tick - before : 0);
    before = tick + 1;
    double* values = out.values_.data() + r * channels_;
    orphy_status* statuses = out.statuses_.data() + r * channels_;
    for (std::size_t c = 0; c < channels_; ++c) {
      values[c] = chunk->values[at * channels_ + c];
      statuses[c] = static_cast<orphy_status>(chunk->statuses[at * channels_ + c]);
    }
    // These point into the batch's own vectors; moving a vector keeps its buffer, so they stay
    // valid when the batch is returned.
    row.values = {values, channels_};
    row.statuses = {statuses, channels_};
  }
  return out;
}

}  // namespace orphy::view
