// Binary inputs and outputs: eb's exchange and answers, sb's commands and
// the driver's image of the outputs, and the name texts.
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "device/analog_inputs.h"
#include "device/binary_channels.h"
#include "device/exchange.h"
#include "device/fp_fault.h"
#include "device/values.h"
#include "tests/unit/device/device_fixture.h"

namespace orphy::device_test {
namespace {

using Event = orphy::testing::FakeLine::Event;
using BinaryChannels = DeviceTest;

// Seconds a timed wait may run past its nominal end in the upper-bound checks.
constexpr double slack = 0.001;
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

// The literal is split because a hex escape takes every hex digit that follows, and the next
// letter, e, is one. The byte 0xE9 is a single character, so the prefix is 15 bytes long.
const std::string entree_binaire = "Entr\xE9" "e binaire ";

// ---- eb ----------------------------------------------------------------------

TEST_F(BinaryChannels, EbPausesDrainsSendsAndCollects) {
  // eb waits 0.1 s, empties the input, sends, and then collects. The reply due at 0.05 s is
  // therefore stale and read away before the write, while the one due at 0.12 s is the answer.
  line.arrive("0\r", 0.05);  // arrives during the pause: drained
  line.arrive("1\r", 0.12);
  EXPECT_EQ(eb(2), 1);

  const auto& events = line.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, Event::Kind::read);
  EXPECT_EQ(events[0].bytes, "0\r");
  EXPECT_EQ(events[1].kind, Event::Kind::write);
  EXPECT_EQ(events[1].bytes, "XEBIT 2\r");
  EXPECT_GT(last_write_at(), 0.1);
  EXPECT_LE(last_write_at(), 0.1 + slack);
  EXPECT_EQ(events[2].bytes, "1\r");
  // The drained "0" must not show up here: only what arrives after the command counts as the
  // reply.
  EXPECT_EQ(last_reply(), "1\r");
}

struct AnswerCase {
  const char* name;
  std::string answer;  // empty: the box stays silent
  std::int32_t expected;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class EbAnswer : public DeviceTest, public ::testing::WithParamInterface<AnswerCase> {};

// Without a CR the answer is -700 minus the number of characters received, so silence gives -700
// and 77 characters give -777. A number is rounded half to even and cut to its low 32 bits:
// 4294967297 is 2^32 + 1 and gives 1, and 2^63 - 1024 gives -1024.
TEST_P(EbAnswer, RoundedHalfEvenLowThirtyTwoBits) {
  // An empty answer schedules nothing at all, so eb runs into its time limit.
  if (!GetParam().answer.empty()) line.arrive(GetParam().answer, 0.12);
  EXPECT_EQ(eb(2), GetParam().expected);
  // Even the values too large for a 64-bit integer leave no fault behind; BAD_NUMBER alone reports
  // them.
  EXPECT_EQ(take_fp_fault(), FpFault::none);
}

INSTANTIATE_TEST_SUITE_P(
    BinaryChannels, EbAnswer,
    ::testing::Values(AnswerCase{"One", "1\r", 1},
                      AnswerCase{"Zero", "0\r", 0},
                      AnswerCase{"Silence", "", -700},
                      AnswerCase{"OneWithoutCr", "1", -701},
                      AnswerCase{"Letter", "x\r", -771},
                      AnswerCase{"OneAndAHalf", "1.5\r", 2},
                      AnswerCase{"Half", "0.5\r", 0},
                      AnswerCase{"TwoAndAHalf", "2.5\r", 2},
                      AnswerCase{"Twelve", "12\r", 12},
                      AnswerCase{"MinusOne", "-1\r", -1},
                      AnswerCase{"SeventySevenWithoutCr", std::string(77, '1'), -777},
                      AnswerCase{"LowBitsOfTwoToThe32PlusOne", "4294967297\r", 1},
                      AnswerCase{"LargestBelowTwoToThe63", "9223372036854774784\r", -1024},
                      AnswerCase{"MinusTwoToThe63", "-9223372036854775808\r", 0},
                      // Values no 64-bit integer holds.
                      AnswerCase{"TwoToThe63", "9223372036854775807\r", BAD_NUMBER},
                      AnswerCase{"TenToThe30", repeated("1", 30, '0', "\r"), BAD_NUMBER},
                      AnswerCase{"MinusTenToThe30", repeated("-1", 30, '0', "\r"), BAD_NUMBER}),
    [](const auto& info) { return std::string(info.param.name); });

// A 1 with 400 zeros is beyond the range of a double, so the conversion itself overflows. The
// caller gets the same BAD_NUMBER as for 10^30, and only the recorded fault tells the two apart.
TEST_F(BinaryChannels, EbPassesAnOverflowOnAsBadNumberWithTheFault) {
  line.arrive(repeated("1", 400, '0', "\r"), 0.12);
  EXPECT_EQ(eb(0), BAD_NUMBER);
  EXPECT_EQ(take_fp_fault(), FpFault::overflow);
}

struct RefusedChannel {
  std::int32_t channel;
  const char* command;
};

void PrintTo(const RefusedChannel& c, std::ostream* out) { *out << c.channel; }

class EbRefused : public DeviceTest, public ::testing::WithParamInterface<RefusedChannel> {};

// eb checks the channel only after sending, so the pause, the drain and the command all still
// happen. The channel character is 48 plus the channel, modulo 256: -1 gives '/', 10 gives ':' and
// the smallest integer gives '0'.
TEST_P(EbRefused, StillPausesDrainsAndSendsButReadsNothing) {
  line.arrive("1\r", 0.05);
  line.arrive("0\r", 0.12);
  // Puts a known text in the name buffer, so the last check can tell that a refused eb leaves it
  // alone.
  nsb(1);
  EXPECT_EQ(eb(GetParam().channel), REFUSED);

  ASSERT_FALSE(line.events().empty());
  EXPECT_EQ(line.events().front().bytes, "1\r");
  EXPECT_EQ(line.written(), GetParam().command);
  EXPECT_GT(last_write_at(), 0.1);
  EXPECT_LE(last_write_at(), 0.1 + slack);
  // The reply due at 0.12 s is never fetched, as eb returns without waiting for it.
  EXPECT_TRUE(events_after_last_write().empty());
  EXPECT_EQ(last_reply(), "");
  EXPECT_STREQ(name_buffer(), "sortie binaire 1");
}

INSTANTIATE_TEST_SUITE_P(BinaryChannels, EbRefused,
                         ::testing::Values(RefusedChannel{6, "XEBIT 6\r"}, RefusedChannel{-1, "XEBIT /\r"},
                                           RefusedChannel{9, "XEBIT 9\r"}, RefusedChannel{10, "XEBIT :\r"},
                                           RefusedChannel{int32_min, "XEBIT 0\r"}));

// The missing port does not shorten the call: 0.1 s of pause and the full 1 s reply limit both
// pass, and the result is the same as for a silent box.
TEST_F(BinaryChannels, EbWithoutAPortGivesSilenceAfterPauseAndLimit) {
  line.set_missing(true);
  EXPECT_EQ(eb(5), -700);
  EXPECT_GT(line.elapsed(), 1.1);
  EXPECT_LE(line.elapsed(), 1.1 + slack);
}

// ---- sb and rsb --------------------------------------------------------------

TEST_F(BinaryChannels, SbSendsSetOrClearAndRsbFollows) {
  const struct {
    std::int32_t channel;
    std::int32_t bit;
    const char* command;
  } cases[] = {{3, 1, "XSBIT 3\r"}, {3, 0, "XRBIT 3\r"}, {0, 1, "XSBIT 0\r"}, {5, 1, "XSBIT 5\r"},
               {5, 0, "XRBIT 5\r"}, {0, 0, "XRBIT 0\r"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    line.clear_written();
    EXPECT_EQ(sb(c.channel, c.bit), c.bit);
    EXPECT_EQ(line.writes(), std::vector<std::string>{c.command});
    EXPECT_EQ(rsb(c.channel), c.bit);
  }
}

// Channel n is bit n of output_bits. After these calls only channels 0 and 5 are set, hence
// 0b100001. Every call is sent, even when the image already holds that value.
TEST_F(BinaryChannels, OutputImageKeepsEachBitApart) {
  sb(0, 1);
  sb(0, 1);  // sent again, the bit stays
  sb(2, 1);
  sb(5, 1);
  sb(2, 0);
  sb(4, 0);  // clearing a clear bit
  EXPECT_EQ(line.written(), "XSBIT 0\rXSBIT 0\rXSBIT 2\rXSBIT 5\rXRBIT 2\rXRBIT 4\r");
  const std::int32_t expected[6] = {1, 0, 0, 0, 0, 1};
  for (std::int32_t channel = 0; channel < 6; ++channel) EXPECT_EQ(rsb(channel), expected[channel]) << channel;
  EXPECT_EQ(output_bits, 0b100001);
}

// Only 0 and 1 are accepted as a bit, not just anything nonzero. The last case aims at the channel
// already set: were just the low bits of the argument used, it would clear channel 1.
TEST_F(BinaryChannels, SbRefusesChannelsAndBitsWithoutSending) {
  sb(1, 1);
  line.clear_written();
  const struct {
    std::int32_t channel;
    std::int32_t bit;
  } cases[] = {{6, 1}, {7, 1}, {-1, 0}, {int32_min, 1}, {int32_max, 0}, {0, 2}, {0, -1}, {1, int32_min}};
  for (const auto& c : cases) EXPECT_EQ(sb(c.channel, c.bit), REFUSED) << c.channel << ", " << c.bit;
  EXPECT_EQ(line.written(), "");
  EXPECT_EQ(output_bits, 0b10);
}

TEST_F(BinaryChannels, RsbRefusesEverythingOutsideZeroToFive) {
  for (std::int32_t channel = 0; channel < 6; ++channel) EXPECT_EQ(rsb(channel), 0) << channel;
  for (const std::int32_t channel : {6, 7, 8, 255, -1, int32_min, int32_max}) EXPECT_EQ(rsb(channel), REFUSED) << channel;
}

// sb updates the image whether or not the command reached a port, so rsb tells what was asked for
// and not what the box confirmed.
TEST_F(BinaryChannels, SbWithoutAPortStillChangesTheImage) {
  line.set_missing(true);
  EXPECT_EQ(sb(4, 1), 1);
  EXPECT_EQ(rsb(4), 1);
}

// ---- names -------------------------------------------------------------------

TEST_F(BinaryChannels, NamesByteForByte) {
  // Copied into a string at once, because the names share one buffer and the next call to nsb
  // would overwrite it.
  const std::string neb2(neb(2));
  EXPECT_EQ(neb2, entree_binaire + "2");
  ASSERT_EQ(neb2.size(), 16u);
  EXPECT_EQ(static_cast<unsigned char>(neb2[4]), 0xE9);
  EXPECT_STREQ(nsb(0), "sortie binaire 0");
  EXPECT_STREQ(nsb(5), "sortie binaire 5");
  // Compares pointers, not text: the returned name is the shared buffer itself.
  EXPECT_EQ(nsb(5), name_buffer());
}

// The text is the prefix, the channel digit and then the last reply, its CR included. "1" received
// for channel 3 thus turns up behind the 0 of channel 0, and a reply fetched by ead is appended
// just the same.
TEST_F(BinaryChannels, NebAppendsTheLastReplyWhicheverChannelItCameFrom) {
  line.arrive("1\r", 0.12);
  ASSERT_EQ(eb(3), 1);
  EXPECT_EQ(std::string(neb(0)), entree_binaire + "01\r");

  line.arrive("128\r", 0.12);
  ead(0);
  EXPECT_EQ(std::string(neb(5)), entree_binaire + "5128\r");
}

// The full text would be 15 characters of prefix, one digit and 80 of reply, 96 in all; the last
// 13 are dropped.
TEST_F(BinaryChannels, NebCutsTheTextAt83Characters) {
  const std::string reply = std::string(79, '7') + "\r";  // 80 characters
  line.arrive(reply, 0.12);
  eb(1);
  const std::string whole = entree_binaire + "0" + reply;
  ASSERT_EQ(whole.size(), 96u);
  EXPECT_EQ(std::string(neb(0)), whole.substr(0, 83));
}

TEST_F(BinaryChannels, NebStopsAtANulInTheReply) {
  // The explicit length keeps the NUL and what follows it in the reply; a plain literal would end
  // at the NUL. The name then holds the channel digit 1 and the reply's first 1, nothing more.
  line.arrive(std::string("1\0" "9\r", 4), 0.12);
  eb(1);
  EXPECT_EQ(std::string(neb(1)), entree_binaire + "11");
}

// For 6 and 7 the text is built before the channel is refused. The caller gets an empty string,
// yet the shared buffer has changed, so a name pointer kept from an earlier call now shows the new
// text.
TEST_F(BinaryChannels, ChannelsSixAndSevenFillTheBufferButAreRefused) {
  const struct {
    const char* (*name)(std::int32_t);
    std::int32_t channel;
    std::string built;
  } cases[] = {{neb, 6, entree_binaire + "6"}, {neb, 7, entree_binaire + "7"},
               {nsb, 6, "sortie binaire 6"}, {nsb, 7, "sortie binaire 7"}};
  for (const auto& c : cases) {
    const char* text = c.name(c.channel);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(std::string(name_buffer()), c.built);
  }
}

// From 8 up and below 0 the refusal comes before anything is built, so the text left by nead
// stays. The returned pointer is again an empty string rather than null.
TEST_F(BinaryChannels, ChannelsWithoutADigitLeaveTheBuffer) {
  nead(2);
  for (const std::int32_t channel : {8, -1, int32_min, int32_max}) {
    ASSERT_NE(neb(channel), nullptr);
    ASSERT_NE(nsb(channel), nullptr);
    EXPECT_STREQ(neb(channel), "") << channel;
    EXPECT_STREQ(nsb(channel), "") << channel;
    EXPECT_STREQ(name_buffer(), "Voie 2 (V)");
  }
}

}  // namespace
}  // namespace orphy::device_test
