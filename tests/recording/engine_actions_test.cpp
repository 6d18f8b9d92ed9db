// Output actions during a run on the fake box: each goes at the first free
// moment at or after its time that delays no scan, its real time is kept and
// noted on the next row, and actions that cannot work are refused before
// anything is sent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lib/recording/output_action.h"
#include "lib/recording/record_plan.h"
#include "lib/recording/recording_engine.h"
#include "tests/recording/fake_recording.h"

namespace orphy::recording::testing {
namespace {

constexpr orphy_channel A0{ORPHY_ANALOG_VOLTS, 0};
constexpr double start_time = 1000.0;
constexpr double interval = 0.5;

orphy_action volts_at(double at, double volts) { return orphy_action{at, ORPHY_ACTION_OUTPUT_VOLTS, 0, volts}; }
orphy_action level_at(double at, double level) { return orphy_action{at, ORPHY_ACTION_OUTPUT_LEVEL, 0, level}; }
orphy_action bit_at(double at, int output, double on) { return orphy_action{at, ORPHY_ACTION_BINARY_OUTPUT, output, on}; }

struct RunRows {
  std::vector<orphy_sample> samples;
  std::vector<std::string> notes;
};

RunRows run(Engine& engine) {
  RunRows result;
  orphy_sample sample{};
  while (engine.next(sample) == ORPHY_OK) {
    result.samples.push_back(sample);
    result.notes.push_back(engine.note());
  }
  return result;
}

std::string at_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, " at %.3f s", seconds);
  return text;
}

struct TimingCase {
  const char* name;
  double at;
  // When it goes, from the time it asked for and the scan's length: at
  // once, or once the scan it would have delayed is over.
  bool waits_for_the_scan;
  double scan_start;  // the scan it waits for, if it does
};

class ActionTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(ActionTiming, GoesAtTheFirstMomentThatDelaysNoScan) {
  const TimingCase& c = GetParam();
  FakeTiming timing;
  FakeBox box(timing);
  Engine engine(Plan{{A0}, interval, 10}, box, timing);
  ASSERT_FALSE(engine.add_action(volts_at(c.at, 3.0)));
  const RunRows result = run(engine);
  ASSERT_EQ(result.samples.size(), 10u);

  const double expected = c.waits_for_the_scan ? c.scan_start + reading_seconds(A0) : c.at;
  ASSERT_EQ(box.performed.size(), 1u);
  EXPECT_NEAR(box.performed[0].at - start_time, expected, 1e-9);
  EXPECT_EQ(box.performed[0].action.value, 3.0);
  const ActionOutcome& outcome = engine.action_outcome(0);
  EXPECT_TRUE(outcome.done);
  EXPECT_NEAR(outcome.elapsed_seconds, expected, 1e-9);
  EXPECT_EQ(outcome.result, ORPHY_OK);
  // Noted on the first row scanned after it, and on no other.
  const auto row = static_cast<std::size_t>(std::floor(expected / interval)) + 1;
  for (std::size_t i = 0; i < result.samples.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(result.notes[i], i == row ? "output set to 3 V" + at_text(expected) : "");
    EXPECT_NEAR(result.samples[i].lateness_seconds, 0, 1e-12) << "a scan was delayed";
  }
  EXPECT_EQ(engine.summary().skipped, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ActionTiming,
    ::testing::Values(TimingCase{"in_a_gap", 2.2, false, 0}, TimingCase{"just_fits_before_a_scan", 2.45, false, 0},
                      TimingCase{"would_delay_a_scan", 2.49, true, 2.5}, TimingCase{"on_a_scan", 2.0, true, 2.0},
                      TimingCase{"during_a_scan", 2.05, true, 2.0}, TimingCase{"at_the_start", 0.0, true, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ActionTiming, SeveralInOneGapGoInTimeOrderThenAsAdded) {
  FakeTiming timing;
  FakeBox box(timing);
  Engine engine(Plan{{A0}, interval, 6}, box, timing);
  ASSERT_FALSE(engine.add_action(bit_at(1.25, 3, 0)));
  ASSERT_FALSE(engine.add_action(level_at(1.2, 128)));
  ASSERT_FALSE(engine.add_action(bit_at(1.2, 3, 1)));
  const RunRows result = run(engine);
  ASSERT_EQ(box.performed.size(), 3u);
  EXPECT_EQ(box.performed[0].action.kind, ORPHY_ACTION_OUTPUT_LEVEL);
  EXPECT_EQ(box.performed[1].action.value, 1);
  EXPECT_EQ(box.performed[2].action.value, 0);
  const double level_end = 1.2 + action_seconds(level_at(0, 0));
  const double bit_end = level_end + action_seconds(bit_at(0, 3, 1));
  EXPECT_NEAR(box.performed[1].at - start_time, level_end, 1e-9);
  EXPECT_NEAR(box.performed[2].at - start_time, std::max(1.25, bit_end), 1e-9);
  ASSERT_EQ(result.notes.size(), 6u);
  EXPECT_EQ(result.notes[3], "output set to level 128" + at_text(1.2) + "; B3 on" + at_text(level_end) + "; B3 off" +
                                 at_text(std::max(1.25, bit_end)));
}

TEST(ActionTiming, WithNoGapBigEnoughItGoesOnceItsPatienceIsOutAndTheTickItCostsIsSkipped) {
  FakeTiming timing;
  FakeBox box(timing);
  // Each scan leaves 9.6 ms before the next: too little to set the output twice.
  box.extra_cost = [](double) { return 0.38; };
  Engine engine(Plan{{A0}, interval, 12}, box, timing);
  ASSERT_FALSE(engine.add_action(volts_at(2.0, 1.5)));
  const RunRows result = run(engine);
  ASSERT_EQ(box.performed.size(), 1u);
  const double went = box.performed[0].at - start_time;
  EXPECT_GE(went, 2.0 + action_patience_seconds);
  EXPECT_LT(went, 2.0 + action_patience_seconds + interval);
  EXPECT_EQ(engine.summary().skipped, 1u);
  EXPECT_EQ(result.samples.size(), 11u);
  for (const orphy_sample& sample : result.samples) EXPECT_NEAR(sample.lateness_seconds, 0, 1e-12);
}

TEST(ActionTiming, AFailedActionIsNotedAndTheRecordingGoesOn) {
  FakeTiming timing;
  FakeBox box(timing);
  box.output_result = [](double) { return ORPHY_ERR_PORT_LOST; };
  Engine engine(Plan{{A0}, interval, 4}, box, timing);
  ASSERT_FALSE(engine.add_action(bit_at(0.3, 5, 1)));
  ASSERT_FALSE(engine.add_action(volts_at(0.8, 2)));
  const RunRows result = run(engine);
  ASSERT_EQ(result.samples.size(), 4u);
  EXPECT_EQ(result.notes[1], "B5 not set: port lost" + at_text(0.3));
  EXPECT_EQ(result.notes[2], "output not set to 2 V: port lost" + at_text(0.8));
  EXPECT_EQ(engine.action_outcome(0).result, ORPHY_ERR_PORT_LOST);
  EXPECT_TRUE(engine.action_outcome(1).done);
  EXPECT_EQ(box.performed.size(), 2u) << "a failed action is tried once";
}

TEST(ActionTiming, CountsFromTheTrigger) {
  FakeTiming timing;
  FakeBox box(timing);
  box.value_at = [](const orphy_channel&, double start) { return start - start_time; };
  Engine engine(Plan{{A0}, interval, 6}, box, timing);
  ASSERT_FALSE(engine.set_trigger(orphy_trigger{0, 2.5, ORPHY_TRIGGER_RISING, 2, 60}));
  ASSERT_FALSE(engine.add_action(volts_at(0.7, 4)));
  const RunRows result = run(engine);
  ASSERT_EQ(result.samples.size(), 8u);
  ASSERT_EQ(box.performed.size(), 1u);
  EXPECT_NEAR(box.performed[0].at - start_time, 2.5 + 0.7, 1e-9);
  EXPECT_NEAR(engine.action_outcome(0).elapsed_seconds, 0.7, 1e-9);
  EXPECT_EQ(result.notes[2], "trigger");
  EXPECT_NEAR(result.samples[4].elapsed_seconds, 1.0, 1e-12);
  EXPECT_EQ(result.notes[4], "output set to 4 V" + at_text(0.7));
}

TEST(ActionTiming, AnActionWhoseTimeNeverCameIsNotDone) {
  FakeTiming timing;
  FakeBox box(timing);
  timing.on_wait = [&](double deadline) { timing.stop = deadline > start_time + 1.2; };
  Engine engine(Plan{{A0}, interval, std::numeric_limits<unsigned long>::max(), true}, box, timing);
  ASSERT_FALSE(engine.add_action(volts_at(5000, 1)));
  run(engine);
  EXPECT_FALSE(engine.action_outcome(0).done);
  EXPECT_TRUE(box.performed.empty());
}

struct RefusedAction {
  const char* name;
  orphy_action action;
  orphy_status status;
  const char* reason;
};

class ActionRefused : public ::testing::TestWithParam<RefusedAction> {};

TEST_P(ActionRefused, BeforeAnythingIsSent) {
  const RefusedAction& c = GetParam();
  FakeTiming timing;
  FakeBox box(timing);
  Engine engine(Plan{{A0}, interval, 10}, box, timing);  // its last scan at 4.5 s
  const Refusal refusal = engine.add_action(c.action);
  EXPECT_EQ(refusal.status, c.status);
  EXPECT_NE(refusal.reason.find(c.reason), std::string::npos) << refusal.reason;
  EXPECT_EQ(engine.action_count(), 0u);
  run(engine);
  EXPECT_TRUE(box.performed.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActionRefused,
    ::testing::Values(
        RefusedAction{"at_the_last_scan", volts_at(4.5, 1), ORPHY_ERR_REFUSED, "last scan is at 4.5 s"},
        RefusedAction{"beyond_the_run", bit_at(60, 1, 1), ORPHY_ERR_REFUSED, "beyond the run"},
        RefusedAction{"before_the_start", volts_at(-1, 1), ORPHY_ERR_REFUSED, "0 s or later"},
        RefusedAction{"time_not_a_number", volts_at(NAN, 1), ORPHY_ERR_REFUSED, "0 s or later"},
        RefusedAction{"volts_above_five", volts_at(1, 5.1), ORPHY_ERR_REFUSED, "0 to 5 V"},
        RefusedAction{"volts_not_a_number", volts_at(1, NAN), ORPHY_ERR_REFUSED, "0 to 5 V"},
        RefusedAction{"level_not_whole", level_at(1, 3.5), ORPHY_ERR_REFUSED, "whole level"},
        RefusedAction{"level_above_255", level_at(1, 256), ORPHY_ERR_REFUSED, "whole level"},
        RefusedAction{"output_b6", bit_at(1, 6, 1), ORPHY_ERR_REFUSED, "B0..B5"},
        RefusedAction{"bit_two", bit_at(1, 2, 2), ORPHY_ERR_REFUSED, "on (1) or off (0)"},
        RefusedAction{"kind_unknown", orphy_action{1, static_cast<orphy_action_kind>(9), 0, 1}, ORPHY_ERR_ARGUMENT,
                      "none of"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ActionRefused, WhenTheIntervalLeavesNoGapOrTheRunHasBegun) {
  FakeTiming timing;
  FakeBox box(timing);
  double shortest = 0;
  ASSERT_EQ(min_interval(&A0, 1, shortest), ORPHY_OK);
  Engine tight(Plan{{A0}, shortest, 100}, box, timing);
  const Refusal no_gap = tight.add_action(volts_at(1, 1));
  EXPECT_EQ(no_gap.status, ORPHY_ERR_REFUSED);
  EXPECT_NE(no_gap.reason.find("no time between scans"), std::string::npos) << no_gap.reason;

  Engine until_stopped(Plan{{A0}, interval, std::numeric_limits<unsigned long>::max(), true}, box, timing);
  EXPECT_FALSE(until_stopped.add_action(volts_at(86400, 1))) << "a run without end takes any time";
  orphy_sample sample{};
  ASSERT_EQ(until_stopped.next(sample), ORPHY_OK);
  EXPECT_EQ(until_stopped.add_action(volts_at(2, 1)).status, ORPHY_ERR_ARGUMENT);
  EXPECT_EQ(until_stopped.action_count(), 1u);
}

}  // namespace
}  // namespace orphy::recording::testing
