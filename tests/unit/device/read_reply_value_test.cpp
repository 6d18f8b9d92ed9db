// Reply collection and reading: what read_reply_value returns for what the
// box sends, what it keeps in last_reply, and what it does to name_buffer.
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

struct Piece {
  std::string bytes;
  double at;  // seconds after the collection starts
};

// `expected` is the exact double read_reply_value must return, be it the number read or a failure
// value.
struct ReplyCase {
  const char* name;
  std::vector<Piece> pieces;
  double expected;
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

// Builds the last_reply a case must leave: the bytes of the pieces due by `until`. It does not
// stop at a CR, while the collection ends with the read that brings one, so a case whose CR is
// followed by a later piece within the limit would need another expectation.
std::string collected(const std::vector<Piece>& pieces, double until) {
  std::string all;
  for (const auto& piece : pieces) {
    if (piece.at <= until) all += piece.bytes;
  }
  return all;
}

class ReplyValue : public DeviceTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyValue, ReadsWhatTheBoxSent) {
  for (const auto& piece : GetParam().pieces) line.arrive(piece.bytes, piece.at);
  EXPECT_EQ(read_reply_value(), GetParam().expected);
  // last_reply holds every byte collected up to the end, CR and beyond.
  EXPECT_EQ(last_reply(), collected(GetParam().pieces, 1.0 + 0.001));
  // In this table even BAD_NUMBER comes without a fault; overflow has its own cases below.
  EXPECT_EQ(take_fp_fault(), FpFault::none);
}

// With no CR the result is NO_TERMINATOR_BASE less the number of bytes held: 71 bytes give -700 -
// 71 = -771, and 77 give -777, the same value as REFUSED.
const std::string seventy_one(71, '1');
const std::string seventy_seven(77, '1');

// Digits, signs, points and slashes count towards the number and other characters drop out, so 1e5
// reads as 15 while a slash spoils the number. A CR only ends the collection: bytes that the same
// read brought after it still count, so 12, CR, 34 reads as 1234. The last read comes just after
// 1.0 s, which is why a CR at 1.00005 is still found.
INSTANTIATE_TEST_SUITE_P(
    Exchange, ReplyValue,
    ::testing::Values(
        ReplyCase{"LeadingSpaces", {{"  123\r", 0}}, 123},
        ReplyCase{"PlusAndFraction", {{"+1.5\r", 0}}, 1.5},
        ReplyCase{"Negative", {{"-5\r", 0}}, -5},
        ReplyCase{"SpaceInside", {{"1 2\r", 0}}, 12},
        ReplyCase{"CharactersAfterTheCrTakePart", {{"12\r34", 0}}, 1234},
        ReplyCase{"LetterEIsDropped", {{"1e5\r", 0}}, 15},
        ReplyCase{"NoNumberCharacters", {{"abc\r", 0}}, BAD_NUMBER},
        ReplyCase{"Slash", {{"12/03\r", 0}}, BAD_NUMBER},
        ReplyCase{"SignInside", {{"1-2\r", 0}}, BAD_NUMBER},
        ReplyCase{"SignAlone", {{"-\r", 0}}, BAD_NUMBER},
        ReplyCase{"TwoSigns", {{"--5\r", 0}}, BAD_NUMBER},
        ReplyCase{"TwoPoints", {{"1.2.3\r", 0}}, BAD_NUMBER},
        ReplyCase{"CrAlone", {{"\r", 0}}, BAD_NUMBER},
        ReplyCase{"PointAlone", {{".\r", 0}}, 0},
        ReplyCase{"TrailingPoint", {{"5.\r", 0}}, 5},
        ReplyCase{"LeadingPoint", {{"-.25\r", 0}}, -0.25},
        ReplyCase{"OneTenth", {{"0.1\r", 0}}, 0.1},
        // Rounded once from extended precision; a correctly rounded reading
        // of the decimal would give 953.0811465292414.
        ReplyCase{"OneRoundingFromExtended", {{"953.08114652924138\r", 0}}, 953.0811465292413},
        ReplyCase{"NulBytesAreDropped", {{std::string("1\0" "2\0\r", 5), 0}}, 12},
        ReplyCase{"HighBytesAreDropped", {{"\xB1\xB2" "7\r", 0}}, 7},
        ReplyCase{"InPieces", {{"1", 0.1}, {"2", 0.4}, {"8\r", 0.9}}, 128},
        ReplyCase{"LongerThanOneRead", {{std::string(297, ' ') + "42\r", 0}}, 42},
        ReplyCase{"Silence", {}, NO_TERMINATOR_BASE},
        ReplyCase{"NoCr", {{"12", 0}}, -702},
        ReplyCase{"NoCrInPieces", {{"12", 0.2}, {"3", 0.7}}, -703},
        ReplyCase{"CrExactlyAtTheLimit", {{"5", 0}, {"\r", 1.0}}, 5},
        // Brought by the read that ends the second: the CR is looked for first.
        ReplyCase{"CrInTheLastRead", {{"5", 0}, {"\r", 1.00005}}, 5},
        ReplyCase{"CrAfterTheLastRead", {{"5", 0}, {"\r", 1.5}}, -701},
        ReplyCase{"SeventyOneWithoutCr", {{seventy_one, 0}}, -771},
        ReplyCase{"SeventySevenWithoutCr", {{seventy_seven, 0}}, -777}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, CrAfterTheLastReadIsLeftOnTheLine) {
  line.arrive("5", 0);
  line.arrive("\r", 1.5);
  EXPECT_EQ(read_reply_value(), -701);
  // The CR due at 1.5 s must not show up here, since the last read came just after 1.0 s.
  EXPECT_EQ(last_reply(), "5");
}

struct HugeReplyCase {
  const char* name;
  std::string reply;
  double expected;
  FpFault fault;
};

void PrintTo(const HugeReplyCase& c, std::ostream* out) { *out << c.name; }

class HugeReply : public DeviceTest, public ::testing::WithParamInterface<HugeReplyCase> {};

TEST_P(HugeReply, GivesAValueOrAnOverflow) {
  line.arrive(GetParam().reply + "\r");
  EXPECT_EQ(read_reply_value(), GetParam().expected);
  EXPECT_EQ(take_fp_fault(), GetParam().fault);
}

// The largest double has 309 digits, 17 given and 292 zeros. A 1 with 400 zeros is too big for a
// double but fits extended precision; with 6000 zeros it fits neither, and both must end as
// BAD_NUMBER with an overflow. Tiny values are no fault: 10^-6001 reads as 0.0.
INSTANTIATE_TEST_SUITE_P(
    Exchange, HugeReply,
    ::testing::Values(
        HugeReplyCase{"LargestDouble", repeated("17976931348623157", 292, '0'), 1.7976931348623157e308, FpFault::none},
        HugeReplyCase{"BeyondDouble", repeated("1", 400, '0'), BAD_NUMBER, FpFault::overflow},
        HugeReplyCase{"NegativeBeyondDouble", repeated("-1", 400, '0'), BAD_NUMBER, FpFault::overflow},
        HugeReplyCase{"BeyondExtended", repeated("1", 6000, '0'), BAD_NUMBER, FpFault::overflow},
        HugeReplyCase{"ManyZerosAfterThePoint", repeated("1.", 6000, '0'), 1.0, FpFault::none},
        HugeReplyCase{"ManyDigitsBothSides", repeated(std::string(5000, '7') + ".", 5000, '3'), BAD_NUMBER,
                      FpFault::overflow},
        HugeReplyCase{"TinyFraction", repeated("0.", 6000, '0', "1"), 0.0, FpFault::none},
        HugeReplyCase{"LongFractionOfOne", repeated("0.", 6000, '9'), 1.0, FpFault::none}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, CollectionMarksNameBufferAndAnEarlierNameReadsIt) {
  const char* earlier = nead(3);
  ASSERT_STREQ(earlier, "Voie 3 (V)");
  line.arrive("128\r");
  read_reply_value();
  // `earlier` points into name_buffer, so the collection's eight marker bytes replace the name it
  // showed.
  EXPECT_EQ(std::string(earlier), std::string(8, '\xE0'));
  EXPECT_STREQ(name_buffer(), "\xE0\xE0\xE0\xE0\xE0\xE0\xE0\xE0");
}

TEST_F(DeviceTest, SilenceAlsoMarksNameBufferAndEmptiesLastReply) {
  line.arrive("128\r");
  read_reply_value();
  // Puts the reply into name_buffer over the first collection's marker; without it the last check
  // would pass even if silence marked nothing.
  nea(0);
  ASSERT_STREQ(name_buffer(), "128\r");
  EXPECT_EQ(read_reply_value(), NO_TERMINATOR_BASE);
  EXPECT_EQ(last_reply(), "");
  EXPECT_STREQ(name_buffer(), "\xE0\xE0\xE0\xE0\xE0\xE0\xE0\xE0");
}

}  // namespace
}  // namespace orphy::device_test
