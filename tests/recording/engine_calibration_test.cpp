// Calibrated channels on the fake box: the line through two points, the
// values the engine gives in the channel's unit beside the readings it
// kept, and the calibrations refused before anything is read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib/recording/calibration.h"
#include "lib/recording/recording_engine.h"
#include "tests/recording/fake_recording.h"

namespace orphy::recording::testing {
namespace {

// Checks calibrations from their making to their use. A line worked out by line_through becomes a
// scale and an offset, set_calibration ties them to a channel by its index in the plan, and next
// then delivers value = scale * reading + offset. The order matters: calibrations go in before the
// first call to next, and readings() is looked at after the call whose row it belongs to. The fake
// clock starts at 1000 s, so voltages written as functions of time give known numbers on each
// tick.
constexpr orphy_channel A0{ORPHY_ANALOG_VOLTS, 0};
constexpr orphy_channel A4raw{ORPHY_ANALOG_RAW, 4};
constexpr orphy_channel B2{ORPHY_BINARY_INPUT, 2};

// The first four numbers fix the line; the last pair is a third point on it, so a line that is
// right only at its two ends still fails.
struct PointsCase {
  const char* name;
  double reading1, value1, reading2, value2;
  double reading, expected;  // a reading between or beyond the points, and its value
};

class LineThroughTwoPoints : public ::testing::TestWithParam<PointsCase> {};

// For the thermometer, 100 units over 1.52 - 0.52 = 1 V give a scale of 100 and an offset of -52,
// so 1.02 V comes out as 50. A Refusal tests false when nothing was refused, hence ASSERT_FALSE
// for success.
TEST_P(LineThroughTwoPoints, GivesBothPointsBackAndThePointsBetween) {
  const PointsCase& c = GetParam();
  double scale = 0;
  double offset = 0;
  ASSERT_FALSE(line_through(c.reading1, c.value1, c.reading2, c.value2, scale, offset));
  EXPECT_NEAR(scale * c.reading1 + offset, c.value1, 1e-9);
  EXPECT_NEAR(scale * c.reading2 + offset, c.value2, 1e-9);
  EXPECT_NEAR(scale * c.reading + offset, c.expected, 1e-9);
}

// The falling sensor has a scale of (10 - 40) / (4 - 1) = -10 and an offset of 50, so 5.0 gives 0.
// The high-first case is the thermometer's line with its points swapped: order must not matter,
// and 0.27 gives 27 - 52 = -25.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineThroughTwoPoints,
    ::testing::Values(PointsCase{"thermometer", 0.52, 0, 1.52, 100, 1.02, 50},
                      PointsCase{"points given high first", 1.52, 100, 0.52, 0, 0.27, -25},
                      PointsCase{"falling sensor", 1.0, 40, 4.0, 10, 5.0, 0},
                      PointsCase{"counts to percent", 0, 0, 255, 100, 51, 20}),
    [](const auto& info) {
      // GoogleTest takes only letters, digits and underscores in the name of a case, so the spaces
      // are replaced.
      std::string name = info.param.name;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

TEST(LineThroughTwoPoints, RefusesPointsThatMakeNoLine) {
  // 7 and 8 are marks: a refusal must leave the caller's scale and offset as they were.
  double scale = 7;
  double offset = 8;
  const Refusal same = line_through(1.5, 0, 1.5, 100, scale, offset);
  EXPECT_EQ(same.status, ORPHY_ERR_REFUSED);
  EXPECT_NE(same.reason.find("same reading"), std::string::npos) << same.reason;
  // Two equal values would give a scale of 0, which set_calibration refuses as well.
  EXPECT_EQ(line_through(1, 20, 2, 20, scale, offset).status, ORPHY_ERR_REFUSED) << "a flat line";
  EXPECT_EQ(line_through(NAN, 0, 2, 20, scale, offset).status, ORPHY_ERR_REFUSED);
  EXPECT_EQ(line_through(1, 0, 2, INFINITY, scale, offset).status, ORPHY_ERR_REFUSED);
  EXPECT_EQ(scale, 7);
  EXPECT_EQ(offset, 8);
}

TEST(CalibratedRecording, GivesValuesInTheUnitAndKeepsTheReadings) {
  FakeTiming timing;
  FakeBox box(timing);
  // A0 climbs 0.1 V a second from 0.5 V, so the three ticks read 0.5, 0.6 and 0.7 V and come out
  // as -2, 8 and 18 °C.
  box.value_at = [](const orphy_channel& channel, double start) {
    return channel.kind == ORPHY_BINARY_INPUT ? 1.0 : 0.5 + (start - 1000.0) / 10;
  };
  Engine engine(Plan{{A0, A4raw, B2}, 1.0, 3}, box, timing);
  orphy_calibration thermometer{"T", "°C", 0, 0};
  ASSERT_FALSE(line_through(0.52, 0, 1.52, 100, thermometer.scale, thermometer.offset));
  ASSERT_FALSE(engine.set_calibration(0, thermometer));
  const orphy_calibration percent{"level", "%", 100.0 / 255, 0};
  ASSERT_FALSE(engine.set_calibration(1, percent));
  // Scale 1 and offset 0 convert nothing, so a binary input may take them along with a name.
  const orphy_calibration door{"door", "", 1, 0};
  ASSERT_FALSE(engine.set_calibration(2, door));

  orphy_sample sample{};
  int rows = 0;
  while (engine.next(sample) == ORPHY_OK) {
    ++rows;
    const double* readings = engine.readings();
    const double reading = 0.5 + static_cast<double>(sample.tick) / 10;
    EXPECT_NEAR(readings[0], reading, 1e-9);
    EXPECT_NEAR(sample.values[0], (reading - 0.52) * 100, 1e-9);
    // Checked against the reading the engine kept, not against a time, because A4 is read after A0
    // within the scan.
    EXPECT_NEAR(sample.values[1], readings[1] * 100 / 255, 1e-12);
    EXPECT_EQ(sample.values[2], 1.0);
    EXPECT_EQ(engine.note(), "");
  }
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(engine.calibration(0).name, "T");
  EXPECT_EQ(engine.calibration(0).unit, "°C");
}

TEST(CalibratedRecording, AFailedReadingStaysEmptyWhateverTheOffset) {
  FakeTiming timing;
  FakeBox box(timing);
  // Tick 0 at 1000 s is answered; tick 1 at 1002 s is not.
  box.answering = [](double now) { return now < 1000.5; };
  Engine engine(Plan{{A0}, 2.0, 2}, box, timing);
  ASSERT_FALSE(engine.set_calibration(0, orphy_calibration{"T", "K", 100, 273.15}));
  orphy_sample sample{};
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  EXPECT_EQ(sample.statuses[0], ORPHY_OK);
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  EXPECT_EQ(sample.statuses[0], ORPHY_ERR_SILENT);
  // A failed reading counted as 0 would show here as a believable 273.15 K. NaN equals nothing,
  // itself included, hence isnan.
  EXPECT_TRUE(std::isnan(sample.values[0]));
  EXPECT_TRUE(std::isnan(engine.readings()[0]));
}

struct RefusedCalibration {
  const char* name;
  orphy_channel channel;
  orphy_calibration calibration;
  orphy_status status;
  const char* reason;  // a piece of the reason given
};

class CalibrationRefused : public ::testing::TestWithParam<RefusedCalibration> {};

TEST_P(CalibrationRefused, BeforeAnythingIsRead) {
  const RefusedCalibration& c = GetParam();
  FakeTiming timing;
  FakeBox box(timing);
  Engine engine(Plan{{c.channel}, 1.0, 2}, box, timing);
  const Refusal refusal = engine.set_calibration(0, c.calibration);
  EXPECT_EQ(refusal.status, c.status);
  EXPECT_NE(refusal.reason.find(c.reason), std::string::npos) << refusal.reason;
  EXPECT_EQ(box.reads, 0);
  // The channel keeps its own name and volts.
  EXPECT_EQ(engine.calibration(0).name, "");
  EXPECT_EQ(engine.calibration(0).scale, 1);
}

// One character more than a name may have. It stands at namespace scope because the case below
// holds just the pointer from c_str().
const std::string long_name(64, 'x');

// Numbers that cannot convert give ORPHY_ERR_REFUSED, texts that cannot be written give
// ORPHY_ERR_ARGUMENT. The long unit has 16 characters, one too many. \xC2 opens a two-byte UTF-8
// character that never ends, and \xB0 is a continuation byte with nothing before it; its literal
// is split so that the C is not read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationRefused,
    ::testing::Values(
        RefusedCalibration{"zero_scale", A0, {"T", "C", 0, 1}, ORPHY_ERR_REFUSED, "scale of 0"},
        RefusedCalibration{"nan_offset", A0, {"T", "C", 1, NAN}, ORPHY_ERR_REFUSED, "finite"},
        RefusedCalibration{"infinite_scale", A0, {"T", "C", INFINITY, 0}, ORPHY_ERR_REFUSED, "finite"},
        RefusedCalibration{"binary_with_a_conversion", B2, {"door", "", 2, 0}, ORPHY_ERR_REFUSED, "binary input"},
        RefusedCalibration{"name_too_long", A0, {long_name.c_str(), "C", 1, 0}, ORPHY_ERR_ARGUMENT, "longer than 63"},
        RefusedCalibration{"unit_too_long", A0, {"T", "degrees Celsius.", 1, 0}, ORPHY_ERR_ARGUMENT, "longer than 15"},
        RefusedCalibration{"comma_splits_a_csv_header", A0, {"T,1", "C", 1, 0}, ORPHY_ERR_ARGUMENT, ", ;"},
        RefusedCalibration{"quote", A0, {"T", "\"C", 1, 0}, ORPHY_ERR_ARGUMENT, ", ;"},
        RefusedCalibration{"newline", A0, {"T\n", "C", 1, 0}, ORPHY_ERR_ARGUMENT, "control"},
        RefusedCalibration{"spreadsheet_formula", A0, {"=1+1", "C", 1, 0}, ORPHY_ERR_ARGUMENT, "start with"},
        RefusedCalibration{"cut_utf8", A0, {"T", "\xC2", 1, 0}, ORPHY_ERR_ARGUMENT, "UTF-8"},
        RefusedCalibration{"latin1_byte", A0, {"\xB0""C", "", 1, 0}, ORPHY_ERR_ARGUMENT, "UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalibrationRefused, OnAChannelTheRecordingDoesNotHaveOrOnceItRuns) {
  FakeTiming timing;
  FakeBox box(timing);
  Engine engine(Plan{{A0}, 1.0, 2}, box, timing);
  // The plan has one channel, so index 1 is the first that does not exist.
  EXPECT_EQ(engine.set_calibration(1, orphy_calibration{"T", "C", 1, 0}).status, ORPHY_ERR_REFUSED);
  orphy_sample sample{};
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  const Refusal late = engine.set_calibration(0, orphy_calibration{"T", "C", 2, 0});
  EXPECT_EQ(late.status, ORPHY_ERR_ARGUMENT);
  EXPECT_NE(late.reason.find("begun"), std::string::npos) << late.reason;
  ASSERT_EQ(engine.next(sample), ORPHY_OK);
  // With a tolerance of 0, value and reading must be identical; the late scale of 2 would have
  // doubled the value.
  EXPECT_NEAR(sample.values[0], engine.readings()[0], 0) << "a late calibration changed the values";
}

}  // namespace
}  // namespace orphy::recording::testing
