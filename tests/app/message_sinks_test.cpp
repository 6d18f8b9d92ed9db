// What a recording says on standard error: one message per outage, the
// progress line, the summary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/message_sinks.h"

namespace orphy::app {
namespace {

struct Rows {
  std::vector<double> values;
  std::vector<orphy_status> statuses;
  Row row(unsigned long tick, orphy_status status, unsigned long skipped = 0) {
    // The value stays 1.5 even under a failing status, so a sink that shows a reading as missing
    // has to go by the status.
    values.assign(2, 1.5);
    statuses.assign(2, status);
    Row r;
    r.tick = tick;
    r.elapsed_seconds = tick * 0.5;
    r.wall_seconds = 100 + tick * 0.5;
    // Lateness cycles through 0, 0.1 and 0.2 ms, so ticks 0 to 5 have a median of 0.1 ms and a
    // maximum of 0.2 ms.
    r.lateness_seconds = 0.0001 * static_cast<double>(tick % 3);
    r.values = values;
    r.statuses = statuses;
    r.skipped_before = skipped;
    return r;
  }
};

RecordingStart start_of() {
  RecordingStart start;
  start.columns = {{"A0", "V"}, {"B2", ""}};
  start.interval_seconds = 0.5;
  start.ticks = 20;
  return start;
}

TEST(OutageMessages, OneMessageWhenReadingsGoAndOneWhenTheyComeBack) {
  std::vector<std::string> said;
  OutageMessages messages([&](const std::string& line) { said.push_back(line); });
  messages.begin(start_of());
  Rows rows;
  // Ticks 2 to 4 fail: the outage starts at 2 * 0.5 = 1.000 s and is over at tick 5, 2.500 s. Tick
  // 7 opens a second one.
  const std::vector<orphy_status> sequence{ORPHY_OK, ORPHY_OK, ORPHY_ERR_PORT_LOST, ORPHY_ERR_PORT_LOST,
                                           ORPHY_ERR_PORT_LOST, ORPHY_OK, ORPHY_OK, ORPHY_ERR_BAD_REPLY};
  for (unsigned long k = 0; k < sequence.size(); ++k) messages.row(rows.row(k, sequence[k]));
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[0],
            "readings missing from 1.000 s (A0, B2: port lost); trying to reopen the port every 0.5 s");
  EXPECT_EQ(said[1], "readings back at 2.500 s");
  EXPECT_EQ(said[2], "readings missing from 3.500 s (A0, B2: reply not a number)");
}

TEST(ProgressLine, ShowsSamplesSkippedAndLatestValuesAtMostFiveTimesASecondThenClears) {
  std::vector<std::string> drawn;
  ProgressLine progress([&](const std::string& text) { drawn.push_back(text); });
  RecordingStart start = start_of();
  start.ticks = 4;
  progress.begin(start);
  Rows rows;
  progress.row(rows.row(0, ORPHY_OK));
  progress.row(rows.row(2, ORPHY_OK, 1));  // 1 s later: drawn
  progress.row(rows.row(3, ORPHY_ERR_SILENT));  // the last: drawn however soon
  progress.end(RecordingEnd{});
  ASSERT_EQ(drawn.size(), 4u);
  // Tick 2 is only the second row to arrive, hence 2/4. The same 1.5 reads 1.500 V for A0 but 2
  // for B2, which has no unit.
  EXPECT_EQ(drawn[1], "1.0 s  2/4 samples  1 skipped  A0 1.500 V B2 2");
  EXPECT_EQ(drawn[2], "1.5 s  3/4 samples  1 skipped  A0 -- B2 --");
  EXPECT_EQ(drawn[3], "");
}

TEST(Summary, CountsSamplesSkippedMissingAndLateness) {
  std::vector<std::string> said;
  Summary summary([&](const std::string& line) { said.push_back(line); }, "run.csv");
  summary.begin(start_of());
  Rows rows;
  for (unsigned long k = 0; k < 6; ++k) summary.row(rows.row(k, ORPHY_OK));
  RecordingEnd end;
  // The counts are taken from here, not from the six good rows above: 3 rows with gaps and 2
  // skipped ticks make 5 of 8.
  end.summary = {6, 2, 3, 0};
  end.ticks = 8;
  summary.end(end);
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[0], "6 samples every 0.5 s to run.csv; ticks skipped: 2; rows with missing readings: 3");
  EXPECT_EQ(said[1], "start lateness: median 0.100 ms, 99th percentile 0.200 ms, last 0.200 ms");
  EXPECT_EQ(said[2], "5 of 8 samples missing (3 rows with empty cells, 2 ticks skipped)");
}

TEST(Summary, AnInterruptedRecordingSaysWhereItStopped) {
  std::vector<std::string> said;
  Summary summary([&](const std::string& line) { said.push_back(line); }, "standard output");
  summary.begin(start_of());
  Rows rows;
  summary.row(rows.row(0, ORPHY_OK));
  summary.row(rows.row(1, ORPHY_OK));
  RecordingEnd end;
  end.summary = {2, 0, 0, 1};
  end.ticks = 20;
  end.interrupted = true;
  summary.end(end);
  // The 18 ticks after the stop are not reported as missing, so there is no third line.
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0],
            "2 samples every 0.5 s to standard output, stopped by a signal at 0.500 s; ticks skipped: 0; rows with "
            "missing readings: 0");
}

}  // namespace
}  // namespace orphy::app
