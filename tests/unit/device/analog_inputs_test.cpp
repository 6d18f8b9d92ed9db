// The analog inputs: ea's single read and integer reading, ead's exchange and
// scaling, and the name texts nea and nead.
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "device/analog_inputs.h"
#include "device/exchange.h"
#include "device/fp_fault.h"
#include "device/values.h"
#include "tests/unit/device/device_fixture.h"

namespace orphy::device_test {
namespace {

using Event = orphy::testing::FakeLine::Event;
using AnalogInputs = DeviceTest;

// The most a pause may run over its nominal length, in seconds. The tests want a pause to be
// longer than its nominal time, but by no more than this.
constexpr double slack = 0.001;
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

// ---- integer reading of ea -------------------------------------------------

TEST(ReadIntegerPrefix, ReadsTheLeadingSignedDecimal) {
  // Spaces, one sign, then digits up to the first other character; without digits the value is 0.
  // A digit that would leave the 32-bit range ends the reading and the digits before it count, so
  // 99999999999 gives its first nine.
  const struct {
    std::string text;
    std::int32_t expected;
  } cases[] = {
      {"  123\r", 123},
      {"+1.5\r", 1},                       // stops at the first non-digit
      {"-5\r", -5},                        // the sign stays whatever stops the digits
      {"-5", -5},
      {" -12x", -12},
      {"007\r", 7},
      {"abc\r", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"+", 0},
      {"+-5", 0},                          // one sign only
      {"\t5", 0},                          // only 0x20 counts as a space
      {"XEA 3\r", 0},                      // an echo of the command: no hexadecimal
      {"$1F", 0},
      {"x1F", 0},
      {"0x1F", 0},
      {std::string("12\0" "34", 5), 12},   // the text ends at a NUL
      {std::string("\0" "12", 3), 0},
      {"2147483647", 2147483647},
      {"2147483648", 214748364},           // the next digit would leave the range
      {"-2147483648", int32_min},
      {"-2147483649", -214748364},
      {"99999999999", 999999999},
      {"0000000000012", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(read_integer_prefix(c.text), c.expected) << '"' << c.text << '"';
}

// ---- ea ----------------------------------------------------------------------

TEST_F(AnalogInputs, EaDrainsSendsThenReadsOnceAfterItsPause) {
  line.arrive("99\r");          // stale: drained before the command
  line.arrive("123\r", 0.1);
  EXPECT_EQ(ea(3), 123);

  const auto& events = line.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, Event::Kind::read);
  EXPECT_EQ(events[0].bytes, "99\r");
  EXPECT_EQ(events[1].kind, Event::Kind::write);
  EXPECT_EQ(events[1].bytes, "XEA 3\r");
  // The drain and the command happen at the same moment: ea does not pause before sending, whereas
  // ead does.
  EXPECT_EQ(events[1].at, events[0].at);
  EXPECT_EQ(events[2].kind, Event::Kind::read);
  EXPECT_EQ(events[2].bytes, "123\r");
  // The pause of 0.2 s lies between the command and the single read, which gives the reply due at
  // 0.1 s time to arrive.
  const double read_delay = events[2].at - events[1].at;
  EXPECT_GT(read_delay, 0.2);
  EXPECT_LE(read_delay, 0.2 + slack);
}

TEST_F(AnalogInputs, EaTakesOnlyWhatCameWithinItsPause) {
  // The read comes at about 0.2 s, so it finds "12" and misses the rest, due at 0.3 s. There is no
  // waiting for the carriage return.
  line.arrive("12", 0.1);
  line.arrive("3\r", 0.3);
  EXPECT_EQ(ea(0), 12);
  // The rest is thrown away by the next operation's drain.
  pause_seconds(0.2);
  // Arrival times count from the moment of the call. The late "3\r" is already waiting by now,
  // while this reply comes after the drain and is the one that is read.
  line.arrive("45\r", 0.1);
  EXPECT_EQ(ea(0), 45);
}

TEST_F(AnalogInputs, EaLeavesReplyAndNameAlone) {
  // Fills the last reply and the name buffer first, so that a change made by ea would show.
  line.arrive("128\r");
  read_reply_value();
  nead(5);
  line.arrive("77\r", 0.1);
  EXPECT_EQ(ea(2), 77);
  EXPECT_EQ(last_reply(), "128\r");
  EXPECT_STREQ(name_buffer(), "Voie 5 (V)");
}

struct EaReplyCase {
  const char* name;
  // An empty reply means that the box sends nothing.
  std::string reply;
  std::int32_t expected;
};

void PrintTo(const EaReplyCase& c, std::ostream* out) { *out << c.name; }

class EaReply : public DeviceTest, public ::testing::WithParamInterface<EaReplyCase> {};

TEST_P(EaReply, IntegerReadingOfTheFirstTenCharacters) {
  if (!GetParam().reply.empty()) line.arrive(GetParam().reply, 0.1);
  EXPECT_EQ(ea(1), GetParam().expected);
}

// ea looks at ten characters at most: of eleven digits it takes 1234567890, and a 7 behind ten
// spaces is not seen, which gives 0.
INSTANTIATE_TEST_SUITE_P(
    AnalogInputs, EaReply,
    ::testing::Values(EaReplyCase{"LeadingSpaces", "  123\r", 123},
                      EaReplyCase{"Fraction", "+1.5\r", 1},
                      EaReplyCase{"NegativeWithCr", "-5\r", -5},
                      EaReplyCase{"NegativeWithoutCr", "-5", -5},
                      EaReplyCase{"LeadingZeros", "007\r", 7},
                      EaReplyCase{"Letters", "abc\r", 0},
                      EaReplyCase{"Nothing", "", 0},
                      EaReplyCase{"Echo", "XEA 3\r", 0},
                      EaReplyCase{"ElevenDigits", "12345678901\r", 1234567890},
                      EaReplyCase{"DigitAfterTheTenth", std::string(10, ' ') + "7\r", 0},
                      EaReplyCase{"NulInside", std::string("1\0" "2\r", 4), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A channel outside 0 to 7 with the command that is still sent for it.
struct RefusedChannel {
  std::int32_t channel;
  const char* command;
};

void PrintTo(const RefusedChannel& c, std::ostream* out) { *out << c.channel; }

class EaRefused : public DeviceTest, public ::testing::WithParamInterface<RefusedChannel> {};

TEST_P(EaRefused, RightAfterTheCommandWithoutPauseOrRead) {
  line.arrive("5\r");
  // The command goes out even for a refused channel; the refusal comes after it, and the waiting
  // "5\r" must not be taken for a result.
  EXPECT_EQ(ea(GetParam().channel), REFUSED);
  EXPECT_EQ(line.written(), GetParam().command);
  EXPECT_TRUE(events_after_last_write().empty());
  EXPECT_EQ(line.elapsed(), 0.0);
  EXPECT_EQ(line.sleep_calls, 0);
}

// The channel character is the low byte of 48 plus the channel: -1 gives 47, the slash, and so
// does the largest integer, whose low byte is 255. The smallest has a low byte of 0 and gives the
// character 0, yet it is refused like the others.
INSTANTIATE_TEST_SUITE_P(AnalogInputs, EaRefused,
                         ::testing::Values(RefusedChannel{8, "XEA 8\r"}, RefusedChannel{9, "XEA 9\r"},
                                           RefusedChannel{-1, "XEA /\r"}, RefusedChannel{int32_max, "XEA /\r"},
                                           RefusedChannel{int32_min, "XEA 0\r"}));

TEST_F(AnalogInputs, EaWithoutAPortGivesZeroAfterItsPause) {
  line.set_missing(true);
  // Nothing was read, and an empty text counts as 0; a missing port therefore looks the same as a
  // silent box.
  EXPECT_EQ(ea(0), 0);
  EXPECT_GT(line.elapsed(), 0.2);
  EXPECT_LE(line.elapsed(), 0.2 + slack);
}

// ---- ead ---------------------------------------------------------------------

TEST_F(AnalogInputs, EadPausesDrainsSendsAndCollects) {
  line.arrive("99\r", 0.05);  // arrives during the pause: drained
  line.arrive("128\r", 0.15);
  // Channel 7 scales by 2 / 255: 128 x 2 / 255 is 1.0039.
  EXPECT_EQ(ead(7), 1.003921568627451);

  const auto& events = line.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, Event::Kind::read);
  EXPECT_EQ(events[0].bytes, "99\r");
  EXPECT_EQ(events[1].kind, Event::Kind::write);
  EXPECT_EQ(events[1].bytes, "XEA 7\r");
  EXPECT_GT(last_write_at(), 0.1);
  EXPECT_LE(last_write_at(), 0.1 + slack);
  EXPECT_EQ(events[2].bytes, "128\r");
  // Collecting stops when the carriage return arrives at 0.15 s instead of waiting for the time
  // limit.
  EXPECT_NEAR(line.elapsed(), 0.15, 1e-9);
  EXPECT_EQ(last_reply(), "128\r");
}

struct ScalingCase {
  const char* name;
  std::int32_t channel;
  std::string reply;  // empty: the box stays silent
  double volts;
};

void PrintTo(const ScalingCase& c, std::ostream* out) { *out << c.name; }

class EadScaling : public DeviceTest, public ::testing::WithParamInterface<ScalingCase> {};

TEST_P(EadScaling, ReadingTimesFactorOver255) {
  if (!GetParam().reply.empty()) line.arrive(GetParam().reply, 0.15);
  // The comparison is exact, so a change in the order or precision of the arithmetic that moves
  // the last bit makes the case fail.
  EXPECT_EQ(ead(GetParam().channel), GetParam().volts);
  EXPECT_EQ(line.written(), std::string("XEA ") + char('0' + GetParam().channel) + "\r");
}

// The factors are 5 for channels 0 and 3, 0.1 for 4 and 5, 1 for 6 and 2 for 7. Failed readings
// are scaled like real ones: silence counts as -700, a reply without its carriage return as -701
// and text that is no number as -771. On channel 0 silence gives -700 x 5 / 255, about -13.725.
INSTANTIATE_TEST_SUITE_P(
    AnalogInputs, EadScaling,
    ::testing::Values(
        ScalingCase{"Channel0", 0, "128\r", 2.5098039215686274},
        ScalingCase{"Channel0LeadingSpaces", 0, "  123\r", 2.411764705882353},
        ScalingCase{"Channel3FullScale", 3, "255\r", 5.0},
        // 0.1 in extended precision; a double 0.1 would give 0.050196078431372554.
        ScalingCase{"Channel4", 4, "128\r", 0.05019607843137255},
        ScalingCase{"Channel5FullScale", 5, "255\r", 0.1},
        ScalingCase{"Channel5One", 5, "1\r", 0.000392156862745098},
        ScalingCase{"Channel6FullScale", 6, "255\r", 1.0},
        ScalingCase{"Channel7", 7, "128\r", 1.003921568627451},
        ScalingCase{"Channel7FullScale", 7, "255\r", 2.0},
        ScalingCase{"SilentChannel0", 0, "", -13.72549019607843},
        ScalingCase{"NotANumberChannel0", 0, "abc\r", -15.117647058823529},
        ScalingCase{"SilentChannel4", 4, "", -0.27450980392156865},
        ScalingCase{"NoCrChannel5", 5, "1", -0.2749019607843137},
        ScalingCase{"SilentChannel6", 6, "", -2.7450980392156863},
        ScalingCase{"SilentChannel7", 7, "", -5.490196078431373}),
    [](const auto& info) { return std::string(info.param.name); });

class EadRefused : public DeviceTest, public ::testing::WithParamInterface<RefusedChannel> {};

TEST_P(EadRefused, AfterPauseAndCommandWithTheLineDansEad) {
  line.arrive("5\r", 0.15);
  // The refusal value is returned as it is, without scaling.
  EXPECT_EQ(ead(GetParam().channel), -777.0);
  EXPECT_EQ(line.written(), GetParam().command);
  EXPECT_EQ(device_lines(), "dans ead\r\n");
  EXPECT_TRUE(events_after_last_write().empty());
  // The time is that of the pause before the command; no wait for a reply follows it.
  EXPECT_GT(line.elapsed(), 0.1);
  EXPECT_LE(line.elapsed(), 0.1 + slack);
  // The reply on its way is not collected, so the last reply stays empty as in a fresh process.
  EXPECT_EQ(last_reply(), "");
}

INSTANTIATE_TEST_SUITE_P(AnalogInputs, EadRefused,
                         ::testing::Values(RefusedChannel{8, "XEA 8\r"}, RefusedChannel{-1, "XEA /\r"},
                                           RefusedChannel{int32_min, "XEA 0\r"}));

TEST_F(AnalogInputs, EadWritesNoLineForAcceptedChannels) {
  line.arrive("1\r", 0.15);
  ead(0);
  EXPECT_EQ(device_lines(), "");
}

TEST_F(AnalogInputs, EadWithoutAPortScalesSilenceAfterPauseAndLimit) {
  line.set_missing(true);
  EXPECT_EQ(ead(0), -13.72549019607843);
  // The 0.1 s pause before the command and the full second allowed for the reply make 1.1 s.
  EXPECT_GT(line.elapsed(), 1.1);
  EXPECT_LE(line.elapsed(), 1.1 + slack);
  EXPECT_EQ(ead(4), -0.27450980392156865);
}

TEST_F(AnalogInputs, EadScalesAnOverflowingReplyAsBadNumberAndRecordsTheFault) {
  line.arrive(repeated("1", 400, '0', "\r"), 0.15);
  // The overflow counts as -771, the value for text that is no number: -771 x 5 / 255 is about
  // -15.118. The fault is recorded apart from the result, and the caller has to fetch it.
  EXPECT_EQ(ead(0), -15.117647058823529);
  EXPECT_EQ(take_fp_fault(), FpFault::overflow);
}

// ---- names -------------------------------------------------------------------

TEST_F(AnalogInputs, NeaCopiesTheLastReplyWhateverTheChannel) {
  line.arrive("128\r", 0.15);
  ead(0);
  // ead has not put the reply into the name buffer, so the "128\r" found below must come from nea.
  ASSERT_STREQ(name_buffer(), "\xE0\xE0\xE0\xE0\xE0\xE0\xE0\xE0");
  for (const std::int32_t channel : {0, 7}) {
    // Puts another text into the buffer before each call, so that a nea that copied nothing would
    // be noticed.
    nead(1);
    EXPECT_EQ(nea(channel), name_buffer()) << channel;
    EXPECT_STREQ(name_buffer(), "128\r");
  }
  for (const std::int32_t channel : {8, -1, int32_min}) {
    nead(1);
    const char* text = nea(channel);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "") << channel;
    // For a channel outside 0 to 7, nea still copies the reply into the buffer but returns a
    // separate empty text, not the buffer.
    EXPECT_NE(text, name_buffer());
    EXPECT_STREQ(name_buffer(), "128\r");
  }
}

TEST_F(AnalogInputs, NeaInAFreshProcessIsEmpty) {
  // Leaves a name in the buffer first, so the empty result shows that nea overwrites it with the
  // empty last reply.
  nead(2);
  EXPECT_STREQ(nea(0), "");
}

TEST_F(AnalogInputs, NeaStopsAtANulAndCutsAt83) {
  // The split matters because \034 would be read as one octal escape. The length 6 keeps the bytes
  // behind the NUL, which nea must then ignore.
  line.arrive(std::string("12\0" "34\r", 6));
  read_reply_value();
  EXPECT_STREQ(nea(0), "12");

  const std::string long_reply = std::string(50, '1') + std::string(50, '2') + "\r";
  line.arrive(long_reply);
  read_reply_value();
  // 83 characters are the 50 ones and the first 33 twos; the carriage return is cut off with the
  // rest.
  EXPECT_EQ(std::string(nea(0)), long_reply.substr(0, 83));
}

TEST_F(AnalogInputs, NeadNamesChannelsZeroToSeven) {
  for (std::int32_t channel = 0; channel <= 7; ++channel) {
    const char* text = nead(channel);
    // The returned text is the shared buffer itself, so the next call of nead or nea changes it.
    EXPECT_EQ(text, name_buffer());
    EXPECT_EQ(std::string(text), "Voie " + std::to_string(channel) + " (V)");
  }
}

TEST_F(AnalogInputs, NeadOutsideZeroToSevenIsEmptyAndKeepsTheBuffer) {
  nead(3);
  // Unlike nea, nead leaves the buffer alone for a refused channel, so the name of channel 3 must
  // survive each of these calls.
  for (const std::int32_t channel : {8, -1, int32_max, int32_min}) {
    const char* text = nead(channel);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "") << channel;
    EXPECT_STREQ(name_buffer(), "Voie 3 (V)");
  }
  // Names are made without the box: nothing is read from the line or written to it.
  EXPECT_TRUE(line.events().empty());
}

}  // namespace
}  // namespace orphy::device_test
