// Calibrations, a trigger and output actions through orphy.h against
// orphy-box: a trigger on its sine, an output step read back from its
// transcript, a calibration checked against its arithmetic, and refusals
// that leave the line untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "orphy/orphy.h"
#include "tests/box/box_process.h"

namespace {

using orphy::box_tests::RunningBox;

// A namespace-scope object, so a test can also pass its address as a channel array of length one.
constexpr orphy_channel A0{ORPHY_ANALOG_VOLTS, 0};
constexpr orphy_channel B2{ORPHY_BINARY_INPUT, 2};

// Holds the box handle for one test. Tests declare it after RunningBox, so by reverse destruction
// the handle is closed before the box object it talks to goes away.
struct OpenBox {
  explicit OpenBox(const RunningBox& running) { status = orphy_open(running.link().c_str(), &box); }
  ~OpenBox() {
    if (box) orphy_close(box);
  }
  orphy_box* box = nullptr;
  orphy_status status = ORPHY_ERR_CLOSED;
};

struct Recording {
  // The options struct is local, and with a braced list such as {A0} the channel array also ends
  // with the declaration that builds this object. Nothing later in a test may count on either
  // still being there.
  Recording(orphy_box* box, const std::vector<orphy_channel>& channels, double interval, unsigned long samples) {
    const orphy_record_options options{channels.data(), channels.size(), interval, samples, 0.0};
    status = orphy_record_start(box, &options, &handle);
  }
  // Runs with a null handle too: one test frees the recording itself and then clears the member so
  // that it is not freed twice.
  ~Recording() { orphy_record_free(handle); }
  orphy_recording* handle = nullptr;
  orphy_status status = ORPHY_ERR_CLOSED;
};

// Returns a copy, so a message stored in a string or a vector does not change with later library
// calls.
std::string last_error() {
  char text[512];
  orphy_last_error(text, sizeof text);
  return text;
}

// The search resumes one character after the last match, so overlapping matches count: "aa" is
// found twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// The box is given a fixed reading of 128 of 255, about 2.5098 V, so the expected calibrated value
// is known in advance: (2.5098 - 0.52) * 100, about 198.98 °C.
TEST(RecordRunSetup, ACalibratedChannelGivesItsArithmeticAndKeepsTheVolts) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  Recording recording(open.box, {A0}, 0.2, 3);
  ASSERT_EQ(recording.status, ORPHY_OK);
  orphy_calibration thermometer{"T", "°C", 0, 0};
  // Two points give the line: 0 at 0.52 V and 100 at 1.52 V, so 100 units per volt with zero at
  // 0.52 V. This overwrites the two zeros above.
  ASSERT_EQ(orphy_calibration_from_points(0.52, 0, 1.52, 100, &thermometer), ORPHY_OK);
  ASSERT_EQ(orphy_record_set_calibration(recording.handle, 0, &thermometer), ORPHY_OK);
  const char* name = nullptr;
  const char* unit = nullptr;
  // Asked after the calibration is set, so the column must carry the calibration's name and unit
  // instead of those of the channel.
  ASSERT_EQ(orphy_record_column(recording.handle, 0, &name, &unit), ORPHY_OK);
  EXPECT_STREQ(name, "T");
  EXPECT_STREQ(unit, "°C");

  const double volts = 128 * 5.0 / 255;
  orphy_sample sample{};
  int rows = 0;
  // Any status other than ORPHY_OK ends the loop, even a failure. The summary checks below catch
  // that, since a run cut short would not account for its 3 ticks.
  while (orphy_record_next(recording.handle, &sample) == ORPHY_OK) {
    ++rows;
    EXPECT_NEAR(sample.values[0], (volts - 0.52) * 100, 1e-9);
    const double* readings = nullptr;
    ASSERT_EQ(orphy_record_sample_volts(recording.handle, &readings), ORPHY_OK);
    // The same row is asked for its volts after its calibrated value was checked, which shows that
    // the calibration did not replace the reading.
    EXPECT_DOUBLE_EQ(readings[0], volts);
  }
  // 3 ticks: rows, or ticks a loaded machine skipped, counted.
  orphy_record_summary summary{};
  ASSERT_EQ(orphy_record_get_summary(recording.handle, &summary), ORPHY_OK);
  EXPECT_EQ(summary.samples, static_cast<unsigned long>(rows));
  EXPECT_EQ(summary.samples + summary.skipped, 3u);
  // With each tick skipped the sums above would still agree while no value had been checked, so
  // one row is required.
  EXPECT_GE(rows, 1);
}

// The sine's phase is unknown at the start, so the test measures first and then sets the trigger
// to fit: it picks a channel, finds its direction, and puts the level a little further along the
// same way.
TEST(RecordRunSetup, StartsOnTheSineOfTheBoxWithTheScansBefore) {
  RunningBox running;
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  // The box's sines are a quarter period apart: the one nearest the middle
  // is the steepest, and two readings tell its way.
  int channel = 0;
  // Readings lie between 0 and 5 V, at most 2.5 from the middle, so 10 lets the first channel win
  // the first comparison.
  double nearest = 10;
  for (int i = 0; i < 4; ++i) {
    double volts = 0;
    ASSERT_EQ(orphy_read_volts(open.box, i, &volts), ORPHY_OK);
    if (std::abs(volts - 2.5) < nearest) {
      nearest = std::abs(volts - 2.5);
      channel = i;
    }
  }
  double first = 0;
  double second = 0;
  ASSERT_EQ(orphy_read_volts(open.box, channel, &first), ORPHY_OK);
  ASSERT_EQ(orphy_read_volts(open.box, channel, &second), ORPHY_OK);
  // Two equal readings count as rising.
  const bool rising = second >= first;
  // The level lies 0.3 V ahead in the direction of travel: 2.6 V and rising gives 2.9 V, 2.4 V and
  // falling gives 2.1 V. That leaves time for a scan before the crossing, which the test needs.
  const double level = second + (rising ? 0.3 : -0.3);

  const std::vector<orphy_channel> channels{{ORPHY_ANALOG_VOLTS, channel}};
  Recording recording(open.box, channels, 0.15, 4);
  ASSERT_EQ(recording.status, ORPHY_OK);
  // The leading 0 is the position in the recorded channel list, not the analog input's number, so
  // it stays 0 even when channel is 3. The 2 is how many scans to keep from before the trigger,
  // the 10 the time-out in seconds.
  const orphy_trigger trigger{0, level, rising ? ORPHY_TRIGGER_RISING : ORPHY_TRIGGER_FALLING, 2, 10};
  ASSERT_EQ(orphy_record_set_trigger(recording.handle, &trigger), ORPHY_OK) << last_error();

  struct Row {
    unsigned long tick;
    double elapsed, value;
    std::string note;
  };
  std::vector<Row> rows;
  orphy_sample sample{};
  orphy_status ended = ORPHY_OK;
  // The final status is kept, because a completed run also leaves this loop with an error code,
  // ORPHY_ERR_STOPPED, and must be told apart from a real failure.
  while ((ended = orphy_record_next(recording.handle, &sample)) == ORPHY_OK) {
    const char* note = nullptr;
    ASSERT_EQ(orphy_record_row_note(recording.handle, &note), ORPHY_OK);
    ASSERT_EQ(sample.statuses[0], ORPHY_OK);
    // The note goes into a std::string, so the row keeps its text while the next rows are fetched.
    rows.push_back({sample.tick, sample.elapsed_seconds, sample.values[0], note});
  }
  EXPECT_EQ(ended, ORPHY_ERR_STOPPED) << last_error();
  // Up to 2 kept: a busy machine may start the recording when the sine is already near the level.
  std::size_t kept = 0;
  while (kept < rows.size() && rows[kept].note != "trigger") ++kept;
  // A row before the trigger is needed because rows[kept - 1] is read at the end. If no row
  // carried the note, kept equals rows.size() and the size check below stops the test before
  // rows[kept] is read.
  ASSERT_GE(kept, 1u);
  ASSERT_LE(kept, 2u);
  // The trigger's tick and 3 more, each a row or, on a loaded machine, a
  // tick skipped and counted; every row on the grid from the trigger.
  ASSERT_GE(rows.size(), kept + 1);
  const unsigned long origin = rows[kept].tick;
  orphy_record_summary summary{};
  ASSERT_EQ(orphy_record_get_summary(recording.handle, &summary), ORPHY_OK);
  EXPECT_EQ(summary.samples, rows.size());
  EXPECT_LE(rows.back().tick, origin + 3);
  // With kept ticks 5 and 6 and the trigger at 7, the span is 7 + 4 - 5 = 6 ticks. If tick 9 was
  // skipped, that must be 5 rows plus 1 counted skip.
  EXPECT_EQ(origin + 4 - rows.front().tick, rows.size() + summary.skipped)
      << "from the first kept row to the trigger's tick and 3 more: a tick neither a row nor counted";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      EXPECT_GT(rows[i].tick, rows[i - 1].tick);
    }
    // Both ticks become double before the subtraction: they are unsigned, so a kept row before the
    // origin would otherwise wrap to a huge number. The row one tick before the trigger must read
    // -0.15 s.
    EXPECT_NEAR(rows[i].elapsed, 0.15 * (static_cast<double>(rows[i].tick) - static_cast<double>(origin)), 1e-9);
    if (i != kept) {
      EXPECT_EQ(rows[i].note, "");
    }
  }
  // A value equal to the level counts as having reached it, in both directions.
  const auto before_the_level = [&](double value) { return rising ? value < level : value > level; };
  EXPECT_TRUE(before_the_level(rows[kept - 1].value)) << rows[kept - 1].value << " then " << rows[kept].value
                                                      << ", level " << level;
  EXPECT_FALSE(before_the_level(rows[kept].value)) << rows[kept].value << ", level " << level;
}

TEST(RecordRunSetup, TheOutputStepReachesTheBoxBetweenScansAtItsTime) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  // Eight scans at ticks 0 to 7 end at 1.75 s, which leaves gaps after both actions' times even if
  // one is delayed.
  Recording recording(open.box, {A0}, 0.25, 8);
  ASSERT_EQ(recording.status, ORPHY_OK);
  const orphy_action step{0.6, ORPHY_ACTION_OUTPUT_VOLTS, 0, 3.0};
  const orphy_action lamp{1.0, ORPHY_ACTION_BINARY_OUTPUT, 3, 1};
  ASSERT_EQ(orphy_record_add_action(recording.handle, &step), ORPHY_OK) << last_error();
  ASSERT_EQ(orphy_record_add_action(recording.handle, &lamp), ORPHY_OK) << last_error();

  struct Row {
    unsigned long tick;
    std::string note;
  };
  std::vector<Row> rows;
  orphy_sample sample{};
  while (orphy_record_next(recording.handle, &sample) == ORPHY_OK) {
    const char* note = nullptr;
    ASSERT_EQ(orphy_record_row_note(recording.handle, &note), ORPHY_OK);
    rows.push_back({sample.tick, note});
  }
  // 8 ticks: rows, or ticks a loaded machine skipped, counted.
  orphy_record_summary summary{};
  ASSERT_EQ(orphy_record_get_summary(recording.handle, &summary), ORPHY_OK);
  EXPECT_EQ(summary.samples, rows.size());
  EXPECT_EQ(summary.samples + summary.skipped, 8u);

  // Each action goes once its time has come, in the first gap between scans
  // where it fits on the line before the next scan's deadline (3 V is 16
  // bytes at 9600 baud plus the host's 1 ms, 17.7 ms; a bit 9.3 ms): no
  // scan waits for it. The step at 0.6 s waits for the end of the scan of
  // 0.5 s and goes before 0.75 s, unless a loaded machine made that scan
  // overrun the gap; then it takes a later one. The row scanned next says
  // so, and the box heard it between those two scans.
  const std::string transcript = running.transcript();
  struct Expected {
    double due;
    double line_seconds;
    const char* sent;
    const char* note;
  };
  // Must stay in the order in which the actions were added, since the loop index is also the
  // action index. Each command is 8 bytes at ten bits a byte, so 80 / 9600 is 8.3 ms; volts go out
  // twice, 16.7 ms. The host's 1 ms comes on top.
  const Expected expected[] = {{0.6, 0.0177, "XSA 153\r", "output set to 3 V at %.3f s"},
                               {1.0, 0.0093, "XSBIT 3\r", "B3 on at %.3f s"}};
  for (std::size_t i = 0; i < 2; ++i) {
    const Expected& e = expected[i];
    int done = 0;
    double at = 0;
    orphy_status result = ORPHY_ERR_CLOSED;
    ASSERT_EQ(orphy_record_action_done(recording.handle, i, &done, &at, &result), ORPHY_OK);
    EXPECT_EQ(done, 1) << e.sent;
    EXPECT_EQ(result, ORPHY_OK) << e.sent;
    EXPECT_GE(at, e.due) << e.sent;
    EXPECT_LT(at, e.due + 1.0) << e.sent << ": no gap fitted it for its whole second";
    // The first grid time not before the action: at 0.61 s, ceil(2.44) is 3, so 0.75 s. An action
    // sent exactly on a grid time gets that same time and fails the next check, so the one due at
    // 1.0 s has to follow that scan.
    const double next_scan = 0.25 * std::ceil(at / 0.25);
    EXPECT_LE(at + e.line_seconds, next_scan + 1e-6) << e.sent << " at " << at << " s ran into a scan";
    std::size_t before = 0;
    while (before < rows.size() && 0.25 * static_cast<double>(rows[before].tick) < at) ++before;
    // Goes by tick and not by row number, because skipped ticks leave holes. For an action at 0.61
    // s the rows of ticks 0, 1 and 2 come before it, so before is 3 and rows[3] must carry the
    // note.
    ASSERT_LT(before, rows.size()) << e.sent << " at " << at << " s, after the last row";
    char note[64];
    std::snprintf(note, sizeof note, e.note, at);
    // The note is built from the reported time to three decimals, so the row's text and
    // orphy_record_action_done must agree to the millisecond.
    EXPECT_EQ(rows[before].note, note) << "tick " << rows[before].tick;
    const std::size_t sent_at = transcript.find(e.sent);
    ASSERT_NE(sent_at, std::string::npos) << transcript;
    // With one channel, each scan sends one "XEA 0" request. The requests ahead of the action's
    // first command must therefore equal the rows scanned before it.
    EXPECT_EQ(count_of(transcript.substr(0, sent_at), "XEA 0\r"), before) << e.sent << "\n" << transcript;
  }
  for (const Row& row : rows) {
    // Both action notes contain " at ", so a row without it belongs to neither action and must
    // have no note.
    if (row.note.find(" at ") == std::string::npos) {
      EXPECT_EQ(row.note, "") << "tick " << row.tick;
    }
  }
  // The level for 3 V (153 of 255), twice as orphy_set_volts sends it.
  EXPECT_EQ(count_of(transcript, "XSA 153\r"), 2u);
  EXPECT_NE(running.state().find("level=153"), std::string::npos) << running.state();
}

TEST(RecordRunSetup, NoTriggerEndsAtItsTimeOutWithItsReason) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  Recording recording(open.box, {A0}, 0.15, 4);
  ASSERT_EQ(recording.status, ORPHY_OK);
  // The box holds A0 at about 2.51 V, so a rise through 4 V cannot happen and the 0.5 s time-out
  // decides the outcome.
  const orphy_trigger trigger{0, 4.0, ORPHY_TRIGGER_RISING, 3, 0.5};
  ASSERT_EQ(orphy_record_set_trigger(recording.handle, &trigger), ORPHY_OK);
  orphy_sample sample{};
  // The wait for the trigger takes place inside this first call, which returns without a row once
  // the time is up.
  EXPECT_EQ(orphy_record_next(recording.handle, &sample), ORPHY_ERR_NO_TRIGGER);
  EXPECT_EQ(last_error(), "no trigger within 0.5 s: A0 never rose through 4 V");
  EXPECT_STREQ(orphy_status_text(ORPHY_ERR_NO_TRIGGER), "no trigger within the time-out");
  // The end is lasting: asking again gives the same status and does not start a new wait.
  EXPECT_EQ(orphy_record_next(recording.handle, &sample), ORPHY_ERR_NO_TRIGGER);
  orphy_record_summary summary{};
  ASSERT_EQ(orphy_record_get_summary(recording.handle, &summary), ORPHY_OK);
  // Scans made while waiting are not counted as samples when no trigger comes.
  EXPECT_EQ(summary.samples, 0u);
}

TEST(RecordRunSetup, RefusalsSendNothingAndSayWhy) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  Recording recording(open.box, {A0}, 0.25, 4);
  ASSERT_EQ(recording.status, ORPHY_OK);

  // Scale and offset start at 5 so that a refused call which wrote anything would show.
  orphy_calibration calibration{"T", "°C", 5, 5};
  // Both points lie at 1.5 V, so the slope would divide by zero.
  EXPECT_EQ(orphy_calibration_from_points(1.5, 0, 1.5, 100, &calibration), ORPHY_ERR_REFUSED);
  EXPECT_NE(last_error().find("same reading"), std::string::npos) << last_error();
  EXPECT_EQ(calibration.scale, 5) << "written on a refusal";
  // Only channel 0 is recorded, so index 1 names no column.
  EXPECT_EQ(orphy_record_set_calibration(recording.handle, 1, &calibration), ORPHY_ERR_REFUSED);
  const orphy_trigger on_b{3, 0.5, ORPHY_TRIGGER_RISING, 0, 5};
  EXPECT_EQ(orphy_record_set_trigger(recording.handle, &on_b), ORPHY_ERR_REFUSED);
  EXPECT_NE(last_error().find("not recorded"), std::string::npos) << last_error();
  // Four scans at 0.25 s end at 3 * 0.25 = 0.75 s. An action at that very time is already too
  // late, as no gap between scans follows it.
  const orphy_action late{0.75, ORPHY_ACTION_OUTPUT_LEVEL, 0, 10};
  EXPECT_EQ(orphy_record_add_action(recording.handle, &late), ORPHY_ERR_REFUSED);
  EXPECT_EQ(last_error(), "orphy_record_add_action: an action at 0.75 s is beyond the run: its last scan is at 0.75 s");
  EXPECT_EQ(orphy_record_add_action(recording.handle, nullptr), ORPHY_ERR_ARGUMENT);
  int done = 0;
  // None of the refused actions was kept, so there is not even an action 0 to ask about.
  EXPECT_EQ(orphy_record_action_done(recording.handle, 0, &done, nullptr, nullptr), ORPHY_ERR_REFUSED);
  // An empty transcript also covers opening the box and starting the recording: neither sends a
  // byte before the first orphy_record_next.
  EXPECT_EQ(running.transcript(), "");

  orphy_sample sample{};
  ASSERT_EQ(orphy_record_next(recording.handle, &sample), ORPHY_OK);
  // 0.5 s lies inside the run, so the refusal can only come from the first row having been taken.
  const orphy_action early{0.5, ORPHY_ACTION_OUTPUT_LEVEL, 0, 10};
  EXPECT_EQ(orphy_record_add_action(recording.handle, &early), ORPHY_ERR_ARGUMENT);
  EXPECT_NE(last_error().find("before its first orphy_record_next"), std::string::npos) << last_error();
  // A copy of the handle is kept for the call after the free, and the member is cleared so that
  // the destructor does not free it again.
  orphy_recording* freed = recording.handle;
  orphy_record_free(freed);
  recording.handle = nullptr;
  EXPECT_EQ(orphy_record_set_trigger(freed, &on_b), ORPHY_ERR_CLOSED);
  // A scan has been sent by now, so the transcript is no longer empty; the test looks for an
  // output command instead.
  EXPECT_EQ(running.transcript().find("XSA"), std::string::npos);
}

// One scan plus the longest action, whole milliseconds: the interval at
// which orphy_record_add_action takes every action, and a millisecond under
// which it refuses one. A0 and B2 take 0.112 s each (0.223 s together); a
// level or a bit is 8 bytes at 9600 baud plus 1 ms for the host (9.3 ms),
// volts twice the bytes (17.7 ms).
TEST(RecordRunSetup, TheShortestIntervalWithActionsIsTheOneAddActionTakes) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  // The actions are due at 1 s, well inside the shortest run used here: 20 scans at 0.121 s last
  // until 2.299 s.
  const orphy_action level{1, ORPHY_ACTION_OUTPUT_LEVEL, 0, 51};
  const orphy_action bit{1, ORPHY_ACTION_BINARY_OUTPUT, 3, 1};
  const orphy_action volts{1, ORPHY_ACTION_OUTPUT_VOLTS, 0, 3};
  struct Case {
    const char* what;
    std::vector<orphy_channel> channels;
    std::vector<orphy_action> actions;
    double seconds;
  };
  // Sums round up to whole milliseconds: 0.112 + 0.0093 gives 0.122, 0.112 + 0.0177 gives 0.13,
  // and 0.223 + 0.0177 gives 0.241. Among several actions the longest decides; their times are not
  // added.
  const Case cases[] = {
      {"no action", {A0}, {}, 0.112},
      {"a level", {A0}, {level}, 0.122},
      {"a bit", {A0}, {bit}, 0.122},
      {"volts among shorter ones", {A0}, {level, volts, bit}, 0.13},
      {"two channels", {A0, B2}, {volts}, 0.241},
  };
  for (const Case& c : cases) {
    double seconds = -1;
    ASSERT_EQ(orphy_record_min_interval_with_actions(c.channels.data(), c.channels.size(), c.actions.data(),
                                                     c.actions.size(), &seconds),
              ORPHY_OK)
        << c.what << ": " << last_error();
    EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.what;
    if (c.actions.empty()) continue;
    Recording fits(open.box, c.channels, seconds, 20);
    ASSERT_EQ(fits.status, ORPHY_OK) << c.what;
    for (const orphy_action& action : c.actions)
      EXPECT_EQ(orphy_record_add_action(fits.handle, &action), ORPHY_OK) << c.what << ": " << last_error();
    // Refusals are collected instead of demanded from each action: at 0.129 s the level and the
    // bit still fit behind one scan and only the volts are refused.
    Recording tight(open.box, c.channels, seconds - 0.001, 20);
    ASSERT_EQ(tight.status, ORPHY_OK) << c.what;
    std::vector<std::string> refusals;
    for (const orphy_action& action : c.actions)
      if (orphy_record_add_action(tight.handle, &action) == ORPHY_ERR_REFUSED) refusals.push_back(last_error());
    ASSERT_FALSE(refusals.empty()) << c.what << ": a millisecond less took every action";
    char says[64];
    std::snprintf(says, sizeof says, "take at least %g s", seconds);
    for (const std::string& refusal : refusals) EXPECT_NE(refusal.find(says), std::string::npos) << c.what << ": " << refusal;
  }
  // Recordings were started and given actions but never advanced, so the line must still be
  // silent.
  EXPECT_EQ(running.transcript(), "") << "asking sends nothing";
}

// Needs no running box: the interval is worked out from the channels and actions alone.
TEST(RecordRunSetup, TheShortestIntervalWithActionsRefusesWhatAddActionWould) {
  const orphy_action level{1, ORPHY_ACTION_OUTPUT_LEVEL, 0, 51};
  double seconds = -1;
  ASSERT_EQ(orphy_record_min_interval_with_actions(&A0, 1, nullptr, 0, &seconds), ORPHY_OK) << last_error();
  EXPECT_DOUBLE_EQ(seconds, 0.112) << "no action: one scan";
  // A time of -5 s would be no use in a run, yet it is accepted here because only the length on
  // the line matters. 5 V is the top of the allowed range.
  const orphy_action late_volts{-5, ORPHY_ACTION_OUTPUT_VOLTS, 0, 5};
  ASSERT_EQ(orphy_record_min_interval_with_actions(&A0, 1, &late_volts, 1, &seconds), ORPHY_OK) << last_error();
  EXPECT_DOUBLE_EQ(seconds, 0.13) << "an action's time is the run's business";
  EXPECT_EQ(orphy_record_min_interval_with_actions(&A0, 1, &level, 1, nullptr), ORPHY_ERR_ARGUMENT);

  const orphy_channel b6{ORPHY_BINARY_INPUT, 6};
  struct Case {
    const char* what;
    std::vector<orphy_channel> channels;
    std::vector<orphy_action> actions;
    // Passes a null pointer while the count still comes from the vector, a mismatch the vector
    // alone cannot express.
    bool actions_null;
    orphy_status status;
    const char* says;
  };
  // In the volts case the first action is valid and the second is not, so the message has to name
  // actions[1].
  const Case cases[] = {
      {"actions NULL yet counted", {A0}, {level}, true, ORPHY_ERR_ARGUMENT, "must not be NULL"},
      {"volts above 5",
       {A0},
       {level, {1, ORPHY_ACTION_OUTPUT_VOLTS, 0, 7}},
       false,
       ORPHY_ERR_REFUSED,
       "orphy_record_min_interval_with_actions: actions[1]: the output takes 0 to 5 V, not 7"},
      {"a level not whole", {A0}, {{1, ORPHY_ACTION_OUTPUT_LEVEL, 0, 2.5}}, false, ORPHY_ERR_REFUSED, "whole level"},
      {"binary output 6", {A0}, {{1, ORPHY_ACTION_BINARY_OUTPUT, 6, 1}}, false, ORPHY_ERR_REFUSED, "B0..B5"},
      {"a kind unknown",
       {A0},
       {{1, static_cast<orphy_action_kind>(9), 0, 1}},
       false,
       ORPHY_ERR_ARGUMENT,
       "none of output volts"},
      {"a channel that does not exist", {A0, b6}, {level}, false, ORPHY_ERR_REFUSED, "a channel does not exist"},
      {"no channel", {}, {level}, false, ORPHY_ERR_ARGUMENT, "1 to 16 channels"},
  };
  for (const Case& c : cases) {
    // Reset for each case, so a value written by an earlier call cannot hide a write on a refusal.
    seconds = -1;
    EXPECT_EQ(orphy_record_min_interval_with_actions(c.channels.empty() ? nullptr : c.channels.data(),
                                                     c.channels.size(), c.actions_null ? nullptr : c.actions.data(),
                                                     c.actions.size(), &seconds),
              c.status)
        << c.what;
    EXPECT_NE(last_error().find(c.says), std::string::npos) << c.what << ": " << last_error();
    EXPECT_EQ(seconds, -1) << c.what << ": written on a refusal";
  }
}

}  // namespace
