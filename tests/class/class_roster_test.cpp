// A station's rows as the broker may deliver them: again, late, before
// their session's meta, beyond the limits.
#include <gtest/gtest.h>

#include "app/class/class_roster.h"

namespace orphy::classroom {
namespace {

StationMeta meta(const std::string& station, const std::string& session) {
  StationMeta m;
  m.station = station;
  m.session = session;
  m.interval_seconds = 0.1;
  m.format = "csv";
  m.columns = {{"A0", "V"}, {"B2", ""}};
  m.decimals = 1;
  return m;
}

StationRow row(const std::string& session, std::uint64_t number) {
  StationRow r;
  r.session = session;
  r.row = r.tick = number;
  r.elapsed = static_cast<double>(number) / 10;
  r.time = "2026-12-15T10:20:01.000+01:00";
  r.values = {static_cast<double>(number), std::nullopt};
  return r;
}

std::vector<std::uint64_t> arrival_rows(const ClassRoster& roster, std::size_t index) {
  std::vector<std::uint64_t> numbers;
  const auto arrivals = roster.arrivals(index, 0, 1000);
  for (const StationRow& r : arrivals->rows) numbers.push_back(r.row);
  return numbers;
}

std::vector<std::uint64_t> file_rows(const ClassRoster& roster, const std::string& name, const std::string& session) {
  std::vector<std::uint64_t> numbers;
  roster.rows_in_order(name, session, 0, 1000, [&](const StationRow& r) { numbers.push_back(r.row); });
  return numbers;
}

TEST(ClassRoster, DuplicatesAreDroppedAndAGapIsKnownUntilItsRowsArrive) {
  ClassRoster roster;
  ASSERT_EQ(roster.add_meta("b1", meta("b1", "aa")), Outcome::kept);
  for (std::uint64_t n : {0, 1, 2, 5, 6}) EXPECT_EQ(roster.add_row("b1", row("aa", n)), Outcome::kept) << n;
  EXPECT_EQ(roster.add_row("b1", row("aa", 1)), Outcome::duplicate);
  auto view = *roster.station("b1");
  EXPECT_EQ(view.kept, 5u);
  EXPECT_EQ(view.missing(), 2u);
  EXPECT_EQ(view.duplicates, 1u);
  EXPECT_EQ(view.latest->row, 6u);

  // The station's queued rows after a cut.
  for (std::uint64_t n : {3, 4, 4}) roster.add_row("b1", row("aa", n));
  view = *roster.station("b1");
  EXPECT_EQ(view.missing(), 0u);
  EXPECT_EQ(view.kept, 7u);
  EXPECT_EQ(file_rows(roster, "b1", "aa"), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(arrival_rows(roster, view.index), (std::vector<std::uint64_t>{0, 1, 2, 5, 6, 3, 4}));
}

TEST(ClassRoster, AFinishedStationCountsTheRowsThatNeverCame) {
  ClassRoster roster;
  roster.add_meta("b1", meta("b1", "aa"));
  for (std::uint64_t n : {0, 1, 2}) roster.add_row("b1", row("aa", n));
  StationState finished;
  finished.session = "aa";
  finished.activity = StationActivity::finished;
  finished.rows = 5;
  roster.add_state("b1", finished);
  EXPECT_EQ(roster.station("b1")->missing(), 2u);
  // Its connection then closes: finished still says more than offline.
  roster.add_state("b1", StationState{});
  EXPECT_EQ(roster.station("b1")->activity, StationActivity::finished);
}

TEST(ClassRoster, AStationCutOffIsOfflineUntilItsRowsComeAgain) {
  ClassRoster roster;
  roster.add_meta("b1", meta("b1", "aa"));
  EXPECT_EQ(roster.station("b1")->activity, StationActivity::recording);
  roster.add_row("b1", row("aa", 0));
  roster.add_state("b1", StationState{});  // the last will
  EXPECT_EQ(roster.station("b1")->activity, StationActivity::offline);
  roster.add_row("b1", row("aa", 1));
  EXPECT_EQ(roster.station("b1")->activity, StationActivity::recording);
}

TEST(ClassRoster, ANewSessionReplacesTheOldOneAndRowsBeforeTheirMetaWait) {
  ClassRoster roster;
  roster.add_meta("b1", meta("b1", "aa"));
  roster.add_row("b1", row("aa", 0));
  EXPECT_EQ(roster.add_row("b1", row("bb", 0)), Outcome::waiting);
  EXPECT_EQ(roster.add_row("b1", row("bb", 1)), Outcome::waiting);
  ASSERT_EQ(roster.add_meta("b1", meta("b1", "bb")), Outcome::kept);
  EXPECT_EQ(roster.add_meta("b1", meta("b1", "bb")), Outcome::duplicate) << "a retained meta delivered again";
  EXPECT_EQ(file_rows(roster, "b1", "bb"), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_FALSE(roster.rows_in_order("b1", "aa", 0, 10, [](const StationRow&) {})) << "the old session is gone";
  // A late row of the old session is not taken for the new one.
  EXPECT_EQ(roster.add_row("b1", row("aa", 2)), Outcome::waiting);
  EXPECT_EQ(roster.station("b1")->kept, 2u);
}

TEST(ClassRoster, MessagesThatContradictTheirStationAreRefused) {
  ClassRoster roster;
  EXPECT_EQ(roster.add_meta("b1", meta("b2", "aa")), Outcome::refused) << "a meta naming another station";
  roster.add_meta("b1", meta("b1", "aa"));
  StationRow short_row = row("aa", 0);
  short_row.values.pop_back();
  EXPECT_EQ(roster.add_row("b1", short_row), Outcome::refused);
  EXPECT_EQ(roster.station("b1")->kept, 0u);
}

TEST(ClassRoster, TheLimitsHoldAndSayWhatWasNotKept) {
  ClassLimits limits;
  limits.stations = 2;
  limits.rows_per_station = 4;
  limits.rows_in_all = 6;
  limits.waiting_rows = 1;
  ClassRoster roster(limits);
  roster.add_meta("b1", meta("b1", "aa"));
  roster.add_meta("b2", meta("b2", "aa"));
  EXPECT_EQ(roster.add_meta("b3", meta("b3", "aa")), Outcome::not_kept);
  EXPECT_EQ(roster.stations().size(), 2u);
  EXPECT_EQ(roster.stations_not_shown(), 1u);

  EXPECT_EQ(roster.add_row("b1", row("aa", 1000000000)), Outcome::not_kept) << "a far row number allocates nothing";
  for (std::uint64_t n = 0; n < 5; ++n) roster.add_row("b1", row("aa", n));
  EXPECT_EQ(roster.station("b1")->kept, 4u);
  for (std::uint64_t n = 0; n < 4; ++n) roster.add_row("b2", row("aa", n));
  EXPECT_EQ(roster.station("b2")->kept, 2u) << "the whole class's limit";
  EXPECT_EQ(roster.station("b2")->not_kept, 2u);

  EXPECT_EQ(roster.add_row("b2", row("cc", 0)), Outcome::waiting);
  EXPECT_EQ(roster.add_row("b2", row("cc", 1)), Outcome::not_kept);
}

}  // namespace
}  // namespace orphy::classroom
