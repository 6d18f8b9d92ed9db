/*
 * Checks the store that a recording fills and the view reads. Each test calls begin() with two
 * channels, appends samples by tick and reads them back by row index with rows(), or as totals
 * with progress(). Row index and tick part ways once ticks are skipped, and much of what is
 * checked rests on that difference. The last test reads from two threads while a third appends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/view/row_store.h"
#include "tests/view/view_fixture.h"

namespace orphy::view {
namespace {

using testing::make_sample;
using testing::two_channels;

// The default missing_tick is the largest unsigned long, which no test appends, so every row has
// readings unless a test asks otherwise. Both vectors are gone when this returns: what a test
// reads from the store later must not depend on them.
void append_ticks(RowStore& store, const std::vector<unsigned long>& ticks, unsigned long missing_tick = ~0ul) {
  std::vector<double> values;
  std::vector<orphy_status> statuses;
  for (const unsigned long tick : ticks) store.append(make_sample(tick, tick == missing_tick, values, statuses));
}

TEST(RowStore, GivesBackEachRowWithItsReadingsAndItsEmptyCells) {
  RowStore store;
  store.begin(two_channels());
  append_ticks(store, {0, 1, 2, 3}, 2);

  // Starting at row 1 leaves ticks 1, 2 and 3 of the four, fewer than the limit of 10. rows[1] is
  // therefore tick 2, the one without readings, and both of its channels carry the error status.
  const auto rows = store.rows(1, 10);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].tick, 1u);
  EXPECT_DOUBLE_EQ(rows[0].elapsed_seconds, 0.5);
  EXPECT_DOUBLE_EQ(rows[0].values[0], 0.01);
  EXPECT_DOUBLE_EQ(rows[0].values[1], 1.0);
  EXPECT_EQ(rows[1].statuses[0], ORPHY_ERR_PORT_LOST);
  EXPECT_EQ(rows[1].statuses[1], ORPHY_ERR_PORT_LOST);
  EXPECT_EQ(rows[2].statuses[0], ORPHY_OK);
  EXPECT_DOUBLE_EQ(rows[2].wall_seconds, 1.7e9 + 1.5);
}

TEST(RowStore, RowsKeptFromBeforeATriggerComeAtNegativeTimes) {
  RowStore store;
  store.begin(two_channels());
  // Three rows kept from before the trigger, then the trigger's row at 0,
  // then one skipped tick: elapsed follows the schedule from the trigger.
  std::vector<double> values;
  std::vector<orphy_status> statuses;
  for (const unsigned long tick : {0ul, 1ul, 2ul, 3ul, 5ul}) {
    orphy_sample sample = make_sample(tick, false, values, statuses);
    // Replaces the sample's own time so that tick 3 is the trigger: tick 0 gives (0 - 3) * 0.5 =
    // -1.5, tick 3 gives 0 and tick 5 gives 1.0. The gap at tick 4 is the one skipped tick.
    sample.elapsed_seconds = (static_cast<double>(tick) - 3) * 0.5;
    store.append(sample);
  }
  const auto rows = store.rows(0, 10);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_DOUBLE_EQ(rows[0].elapsed_seconds, -1.5);
  EXPECT_DOUBLE_EQ(rows[3].elapsed_seconds, 0.0);
  EXPECT_DOUBLE_EQ(rows[4].elapsed_seconds, 1.0);
  EXPECT_DOUBLE_EQ(store.progress().elapsed_seconds, 1.0);
  EXPECT_EQ(store.progress().skipped, 1u);
}

TEST(RowStore, ReadsOnlyWhatExistsAndAtMostTheLimit) {
  RowStore store;
  EXPECT_TRUE(store.rows(0, 10).empty()) << "before begin";
  store.begin(two_channels());
  append_ticks(store, {0, 1, 2, 3, 4});
  EXPECT_EQ(store.rows(0, 2).size(), 2u);
  EXPECT_EQ(store.rows(3, 100).size(), 2u);
  EXPECT_TRUE(store.rows(5, 100).empty());
  // In 64 bits this start plus the limit wraps round to 99, so an end computed by plain addition
  // would fall before the start. The answer must still be empty.
  EXPECT_TRUE(store.rows(~0ull, 100).empty());
}

TEST(RowStore, RowsCrossChunksUnchanged) {
  RowStore store;
  store.begin(two_channels());
  std::vector<unsigned long> ticks;
  // Enough rows for three full chunks and seven more. The read below starts two rows before the
  // first boundary and takes four, two from each side.
  for (unsigned long t = 0; t < 3 * RowStore::rows_per_chunk + 7; ++t) ticks.push_back(t);
  append_ticks(store, ticks);
  const auto rows = store.rows(RowStore::rows_per_chunk - 2, 4);
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].tick, RowStore::rows_per_chunk - 2 + i);
    EXPECT_DOUBLE_EQ(rows[i].values[0], static_cast<double>(rows[i].tick) / 100.0);
  }
  EXPECT_EQ(store.count(), ticks.size());
}

TEST(RowStore, EachRowCountsTheTicksSkippedBeforeItWhereverAReadStarts) {
  RowStore store;
  store.begin(two_channels());
  append_ticks(store, {3, 4, 7, 8, 12});
  struct Case {
    std::uint64_t from;
    std::vector<unsigned long> skipped;
  };
  // The first row counts ticks 0 to 2 as skipped, tick 7 counts 5 and 6, and tick 12 counts 9 to
  // 11. A read from row 2 must still give 2 for tick 7, although the row before it is not in the
  // result.
  for (const Case& c : {Case{0, {3, 0, 2, 0, 3}}, Case{2, {2, 0, 3}}, Case{4, {3}}}) {
    const auto rows = store.rows(c.from, 10);
    std::vector<unsigned long> skipped;
    for (const app::Row& row : rows) skipped.push_back(row.skipped_before);
    EXPECT_EQ(skipped, c.skipped) << "from row " << c.from;
  }
}

TEST(RowStore, ProgressCountsSkippedTicksAndWhetherTheBoxAnswers) {
  RowStore store;
  EXPECT_FALSE(store.progress().running);
  store.begin(two_channels());
  append_ticks(store, {0, 1, 4, 5});  // ticks 2 and 3 were skipped
  Progress p = store.progress();
  EXPECT_TRUE(p.running);
  EXPECT_EQ(p.rows, 4u);
  EXPECT_EQ(p.skipped, 2u);
  EXPECT_TRUE(p.answering);
  EXPECT_DOUBLE_EQ(p.elapsed_seconds, 2.5);

  // Tick 6 follows 5 without a gap but has no readings, so only the answering flag changes.
  append_ticks(store, {6}, 6);
  EXPECT_FALSE(store.progress().answering);

  // The rows alone show two skipped ticks and this summary says three, which lets the check below
  // tell the two sources apart.
  store.end(orphy_record_summary{5, 3, 1, 0});
  p = store.progress();
  EXPECT_FALSE(p.running);
  EXPECT_TRUE(p.ended);
  EXPECT_EQ(p.skipped, 3u) << "the summary's count wins at the end";
  std::vector<double> values;
  std::vector<orphy_status> statuses;
  EXPECT_FALSE(store.append(make_sample(7, false, values, statuses))) << "no rows after the end";
}

// Readers copy while the recording appends: every row they see is whole.
TEST(RowStore, ReadersSeeOnlyWholeRowsWhileTheWriterAppends) {
  RowStore store;
  store.begin(two_channels());
  constexpr unsigned long total = 50000;
  std::atomic<bool> done{false};
  std::atomic<unsigned long> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      std::uint64_t from = 0;
      // Once done is set a reader goes on until it has caught up with count(), so each reader
      // checks all 50000 rows however the threads are scheduled.
      while (!done.load() || from < store.count()) {
        for (const app::Row& row : store.rows(from, 500)) {
          // No tick is skipped here, so a row's tick must equal its index. Mismatches are counted
          // in an atomic and judged after the join.
          if (row.tick != from || row.values[0] != row.tick / 100.0 || row.statuses[1] != ORPHY_OK) ++torn;
          ++from;
        }
      }
    });
  }
  std::vector<double> values;
  std::vector<orphy_status> statuses;
  for (unsigned long t = 0; t < total; ++t) store.append(make_sample(t, false, values, statuses));
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0u);
  EXPECT_EQ(store.count(), total);
}

}  // namespace
}  // namespace orphy::view
