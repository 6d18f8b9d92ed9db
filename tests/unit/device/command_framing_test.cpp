// What goes on the line for a command, and which reply characters count as
// number characters.
#include <ostream>
#include <string>
#include <vector>

#include "device/exchange.h"
#include "tests/unit/device/device_fixture.h"

namespace orphy::device_test {
namespace {

// Both members are std::string rather than C strings, so a command may contain a NUL.
struct FramingCase {
  std::string command;
  std::string on_the_line;
};

void PrintTo(const FramingCase& c, std::ostream* out) { *out << c.command; }

class CommandFraming : public DeviceTest, public ::testing::WithParamInterface<FramingCase> {};

// The CR is added after the command and the whole is cut at ten bytes. Nine characters and the CR
// just fit; with ten the CR is lost, and an eleventh character is lost too. The buffer holds the
// same bytes as the line.
TEST_P(CommandFraming, OneWriteOfAtMostTenBytes) {
  send_command(GetParam().command);
  ASSERT_EQ(line.writes(), std::vector<std::string>{GetParam().on_the_line});
  EXPECT_EQ(command_buffer(), GetParam().on_the_line);
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, CommandFraming,
    ::testing::Values(FramingCase{"XEA 3", "XEA 3\r"},
                      FramingCase{"", "\r"},
                      FramingCase{"123456789", "123456789\r"},
                      // From ten characters on the CR no longer fits.
                      FramingCase{"1234567890", "1234567890"},
                      FramingCase{"XSA 123456", "XSA 123456"},
                      FramingCase{"XSA 1234567", "XSA 123456"},
                      FramingCase{std::string("A\0B", 3), std::string("A\0B\r", 4)}));

// The buffer takes the length of the new command, with no tail of the old one. On the line the two
// run together, since the first had no room for its CR.
TEST_F(DeviceTest, ShortCommandReplacesALongerOne) {
  send_command("XSA 123456");
  send_command("XEA 1");
  EXPECT_EQ(command_buffer(), "XEA 1\r");
  EXPECT_EQ(line.written(), "XSA 123456XEA 1\r");
}

// Only the low byte of the sum counts: 255 + 48 = 303 leaves 47, which is '/', the same as for -1.
// The largest int must wrap in the same way.
TEST(ChannelCharacter, IsFortyEightPlusChannelModulo256) {
  const struct {
    int channel;
    char expected;
  } cases[] = {{0, '0'}, {7, '7'}, {9, '9'}, {10, ':'}, {-1, '/'}, {255, '/'}, {-48, '\0'},
               {2147483647, '/'}, {-2147483647 - 1, '0'}};
  for (const auto& c : cases) EXPECT_EQ(channel_character(c.channel), c.expected) << c.channel;
}

// Kept are the codes 0x2B and 0x2D to 0x39. Other characters are skipped without ending the scan,
// so digits on both sides of a NUL or a comma are joined: "1,5" becomes "15".
TEST(KeepNumberChars, KeepsSignsPointSlashAndDigitsInOrder) {
  const struct {
    std::string text;
    std::string kept;
  } cases[] = {
      {"", ""},
      {"a+b-c.d/e0123456789", "+-./0123456789"},
      {" 1,5\r", "15"},            // comma and colon lie just outside the range
      {"9:8;", "98"},
      {"\xAB\xAD\xB0\xB9", ""},    // 0x2B.. with the high bit set
      {std::string("1\0" "2", 3), "12"},
      {"XEA 3\r", "3"},
  };
  for (const auto& c : cases) EXPECT_EQ(keep_number_chars(c.text), c.kept) << c.text;
}

}  // namespace
}  // namespace orphy::device_test
