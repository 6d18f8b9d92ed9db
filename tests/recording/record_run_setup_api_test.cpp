// Calibrations, a trigger and output actions through orphy.h against
// orphy-box: a trigger on its sine, an output step read back from its
// transcript, a calibration checked against its arithmetic, and refusals
// that leave the line untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orphy/orphy.h"
#include "tests/box/box_process.h"

namespace {

using orphy::box_tests::RunningBox;

constexpr orphy_channel A0{ORPHY_ANALOG_VOLTS, 0};

struct OpenBox {
  explicit OpenBox(const RunningBox& running) { status = orphy_open(running.link().c_str(), &box); }
  ~OpenBox() {
    if (box) orphy_close(box);
  }
  orphy_box* box = nullptr;
  orphy_status status = ORPHY_ERR_CLOSED;
};

struct Recording {
  Recording(orphy_box* box, const std::vector<orphy_channel>& channels, double interval, unsigned long samples) {
    const orphy_record_options options{channels.data(), channels.size(), interval, samples, 0.0};
    status = orphy_record_start(box, &options, &handle);
  }
  ~Recording() { orphy_record_free(handle); }
  orphy_recording* handle = nullptr;
  orphy_status status = ORPHY_ERR_CLOSED;
};

std::string last_error() {
  char text[512];
  orphy_last_error(text, sizeof text);
  return text;
}

std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(RecordRunSetup, ACalibratedChannelGivesItsArithmeticAndKeepsTheVolts) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  Recording recording(open.box, {A0}, 0.2, 3);
  ASSERT_EQ(recording.status, ORPHY_OK);
  orphy_calibration thermometer{"T", "°C", 0, 0};
  ASSERT_EQ(orphy_calibration_from_points(0.52, 0, 1.52, 100, &thermometer), ORPHY_OK);
  ASSERT_EQ(orphy_record_set_calibration(recording.handle, 0, &thermometer), ORPHY_OK);
  const char* name = nullptr;
  const char* unit = nullptr;
  ASSERT_EQ(orphy_record_column(recording.handle, 0, &name, &unit), ORPHY_OK);
  EXPECT_STREQ(name, "T");
  EXPECT_STREQ(unit, "°C");

  const double volts = 128 * 5.0 / 255;
  orphy_sample sample{};
  int rows = 0;
  while (orphy_record_next(recording.handle, &sample) == ORPHY_OK) {
    ++rows;
    EXPECT_NEAR(sample.values[0], (volts - 0.52) * 100, 1e-9);
    const double* readings = nullptr;
    ASSERT_EQ(orphy_record_sample_volts(recording.handle, &readings), ORPHY_OK);
    EXPECT_DOUBLE_EQ(readings[0], volts);
  }
  EXPECT_EQ(rows, 3);
}

TEST(RecordRunSetup, StartsOnTheSineOfTheBoxWithTheScansBefore) {
  RunningBox running;
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  // The box's sines are a quarter period apart: the one nearest the middle
  // is the steepest, and two readings tell its way.
  int channel = 0;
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
  const bool rising = second >= first;
  const double level = second + (rising ? 0.3 : -0.3);

  const std::vector<orphy_channel> channels{{ORPHY_ANALOG_VOLTS, channel}};
  Recording recording(open.box, channels, 0.15, 4);
  ASSERT_EQ(recording.status, ORPHY_OK);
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
  while ((ended = orphy_record_next(recording.handle, &sample)) == ORPHY_OK) {
    const char* note = nullptr;
    ASSERT_EQ(orphy_record_row_note(recording.handle, &note), ORPHY_OK);
    ASSERT_EQ(sample.statuses[0], ORPHY_OK);
    rows.push_back({sample.tick, sample.elapsed_seconds, sample.values[0], note});
  }
  EXPECT_EQ(ended, ORPHY_ERR_STOPPED) << last_error();
  // Up to 2 kept: a busy machine may start the recording when the sine is already near the level.
  std::size_t kept = 0;
  while (kept < rows.size() && rows[kept].note != "trigger") ++kept;
  ASSERT_GE(kept, 1u);
  ASSERT_LE(kept, 2u);
  ASSERT_EQ(rows.size(), kept + 4) << "the kept rows, the trigger's and 3 more";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].tick, i);
    EXPECT_NEAR(rows[i].elapsed, 0.15 * (static_cast<double>(i) - static_cast<double>(kept)), 1e-9);
    if (i != kept) {
      EXPECT_EQ(rows[i].note, "");
    }
  }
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
  Recording recording(open.box, {A0}, 0.25, 8);
  ASSERT_EQ(recording.status, ORPHY_OK);
  const orphy_action step{0.6, ORPHY_ACTION_OUTPUT_VOLTS, 0, 3.0};
  const orphy_action lamp{1.0, ORPHY_ACTION_BINARY_OUTPUT, 3, 1};
  ASSERT_EQ(orphy_record_add_action(recording.handle, &step), ORPHY_OK) << last_error();
  ASSERT_EQ(orphy_record_add_action(recording.handle, &lamp), ORPHY_OK) << last_error();

  std::vector<std::string> notes;
  std::vector<double> lateness;
  orphy_sample sample{};
  while (orphy_record_next(recording.handle, &sample) == ORPHY_OK) {
    const char* note = nullptr;
    ASSERT_EQ(orphy_record_row_note(recording.handle, &note), ORPHY_OK);
    notes.emplace_back(note);
    lateness.push_back(sample.lateness_seconds);
  }
  ASSERT_EQ(notes.size(), 8u);
  int done = 0;
  double at = 0;
  orphy_status result = ORPHY_ERR_CLOSED;
  ASSERT_EQ(orphy_record_action_done(recording.handle, 0, &done, &at, &result), ORPHY_OK);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(result, ORPHY_OK);
  // The scan of 0.5 s holds the line past 0.6 s: the step waits for its end, and comes before 0.75 s.
  EXPECT_GE(at, 0.6);
  EXPECT_LT(at, 0.75);
  char expected[64];
  std::snprintf(expected, sizeof expected, "output set to 3 V at %.3f s", at);
  EXPECT_EQ(notes[3], expected);
  ASSERT_EQ(orphy_record_action_done(recording.handle, 1, &done, &at, nullptr), ORPHY_OK);
  EXPECT_EQ(done, 1);
  EXPECT_GE(at, 1.0);
  EXPECT_LT(at, 1.25);
  EXPECT_EQ(notes[5].rfind("B3 on at ", 0), 0u) << notes[5];

  // The box heard the level for 3 V (153 of 255), twice as orphy_set_volts
  // sends it, after the third scan's command and before the fourth's.
  const std::string transcript = running.transcript();
  const std::size_t step_at = transcript.find("XSA 153\r");
  ASSERT_NE(step_at, std::string::npos) << transcript;
  EXPECT_EQ(count_of(transcript, "XSA 153\r"), 2u);
  EXPECT_EQ(count_of(transcript.substr(0, step_at), "XEA 0\r"), 3u);
  const std::size_t lamp_at = transcript.find("XSBIT 3\r");
  ASSERT_NE(lamp_at, std::string::npos) << transcript;
  EXPECT_EQ(count_of(transcript.substr(0, lamp_at), "XEA 0\r"), 5u);
  EXPECT_NE(running.state().find("level=153"), std::string::npos) << running.state();
  for (double late : lateness) EXPECT_LT(late, 0.05) << "an action delayed a scan";
}

TEST(RecordRunSetup, NoTriggerEndsAtItsTimeOutWithItsReason) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  Recording recording(open.box, {A0}, 0.15, 4);
  ASSERT_EQ(recording.status, ORPHY_OK);
  const orphy_trigger trigger{0, 4.0, ORPHY_TRIGGER_RISING, 3, 0.5};
  ASSERT_EQ(orphy_record_set_trigger(recording.handle, &trigger), ORPHY_OK);
  orphy_sample sample{};
  EXPECT_EQ(orphy_record_next(recording.handle, &sample), ORPHY_ERR_NO_TRIGGER);
  EXPECT_EQ(last_error(), "no trigger within 0.5 s: A0 never rose through 4 V");
  EXPECT_STREQ(orphy_status_text(ORPHY_ERR_NO_TRIGGER), "no trigger within the time-out");
  EXPECT_EQ(orphy_record_next(recording.handle, &sample), ORPHY_ERR_NO_TRIGGER);
  orphy_record_summary summary{};
  ASSERT_EQ(orphy_record_get_summary(recording.handle, &summary), ORPHY_OK);
  EXPECT_EQ(summary.samples, 0u);
}

TEST(RecordRunSetup, RefusalsSendNothingAndSayWhy) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  OpenBox open(running);
  ASSERT_EQ(open.status, ORPHY_OK);
  Recording recording(open.box, {A0}, 0.25, 4);
  ASSERT_EQ(recording.status, ORPHY_OK);

  orphy_calibration calibration{"T", "°C", 5, 5};
  EXPECT_EQ(orphy_calibration_from_points(1.5, 0, 1.5, 100, &calibration), ORPHY_ERR_REFUSED);
  EXPECT_NE(last_error().find("same reading"), std::string::npos) << last_error();
  EXPECT_EQ(calibration.scale, 5) << "written on a refusal";
  EXPECT_EQ(orphy_record_set_calibration(recording.handle, 1, &calibration), ORPHY_ERR_REFUSED);
  const orphy_trigger on_b{3, 0.5, ORPHY_TRIGGER_RISING, 0, 5};
  EXPECT_EQ(orphy_record_set_trigger(recording.handle, &on_b), ORPHY_ERR_REFUSED);
  EXPECT_NE(last_error().find("not recorded"), std::string::npos) << last_error();
  const orphy_action late{0.75, ORPHY_ACTION_OUTPUT_LEVEL, 0, 10};
  EXPECT_EQ(orphy_record_add_action(recording.handle, &late), ORPHY_ERR_REFUSED);
  EXPECT_EQ(last_error(), "orphy_record_add_action: an action at 0.75 s is beyond the run: its last scan is at 0.75 s");
  EXPECT_EQ(orphy_record_add_action(recording.handle, nullptr), ORPHY_ERR_ARGUMENT);
  int done = 0;
  EXPECT_EQ(orphy_record_action_done(recording.handle, 0, &done, nullptr, nullptr), ORPHY_ERR_REFUSED);
  EXPECT_EQ(running.transcript(), "");

  orphy_sample sample{};
  ASSERT_EQ(orphy_record_next(recording.handle, &sample), ORPHY_OK);
  const orphy_action early{0.5, ORPHY_ACTION_OUTPUT_LEVEL, 0, 10};
  EXPECT_EQ(orphy_record_add_action(recording.handle, &early), ORPHY_ERR_ARGUMENT);
  EXPECT_NE(last_error().find("before its first orphy_record_next"), std::string::npos) << last_error();
  orphy_recording* freed = recording.handle;
  orphy_record_free(freed);
  recording.handle = nullptr;
  EXPECT_EQ(orphy_record_set_trigger(freed, &on_b), ORPHY_ERR_CLOSED);
  EXPECT_EQ(running.transcript().find("XSA"), std::string::npos);
}

}  // namespace
