// The portable rules of the port, over the scripted fake line: how many
// bytes one read takes, which bytes count, and when no read is made at all.
#include <gtest/gtest.h>

#include <string>

#include "serial/serial_port.h"
#include "tests/support/fake_line.h"

namespace orphy {
namespace {

using testing::FakeLine;

// The values count up and wrap, so 300 bytes are 0 to 255 and then 0 to 43. Lost or swapped bytes
// therefore show up in a comparison, which a single repeated character would not reveal.
std::string every_byte_value(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

// The port's configuration is global, so each test must put it back or the next one would start
// with changed settings.
class PortRules : public ::testing::Test {
 protected:
  void TearDown() override { reset_port_configuration(); }
  FakeLine line;
};

// One read takes at most 255 bytes and leaves the rest in place, so a caller has to read on until
// it gets an empty text.
TEST_F(PortRules, ThreeHundredWaitingBytesComeOutAs255Then45InOrder) {
  const std::string sent = every_byte_value(300);
  line.arrive(sent);

  const std::string first = port_read_available();
  const std::string second = port_read_available();

  EXPECT_EQ(first, sent.substr(0, 255));
  EXPECT_EQ(second, sent.substr(255));
  EXPECT_EQ(port_read_available(), "");
}

TEST_F(PortRules, EveryByteValueIsACharacterNulAndCrIncluded) {
  // The literal is split because \02 would be read as a single octal escape. The length is given
  // because the text would otherwise end at the NUL.
  const std::string sent = std::string("1\0" "2\r\xFF", 5);
  line.arrive(sent);
  const std::string got = port_read_available();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got, sent);
}

// The waiting count is asked once, and its zero alone decides that the line is not read.
TEST_F(PortRules, NothingWaitingMeansAnEmptyTextAndNoReadCall) {
  EXPECT_EQ(port_read_available(), "");
  EXPECT_EQ(line.read_calls, 0);
  EXPECT_EQ(line.waiting_calls, 1);
}

// The reply is due in half a second on the fake clock, and reading does not wait for it.
TEST_F(PortRules, BytesStillOnTheirWayAreNotRead) {
  line.arrive("128\r", 0.5);
  EXPECT_EQ(port_read_available(), "");
  EXPECT_EQ(line.read_calls, 0);
}

// The system's count is cut to its low 16 bits: 65536 waiting bytes look
// like none, 65539 like three.
struct WaitingCount {
  std::size_t waiting;
  std::uint16_t reported;
  // The reported count, cut to the 255 bytes one read may take.
  std::size_t first_read;
};

class CountModulo65536 : public PortRules, public ::testing::WithParamInterface<WaitingCount> {};

TEST_P(CountModulo65536, ReportsTheLow16BitsAndReadsByThem) {
  const WaitingCount c = GetParam();
  line.arrive(std::string(c.waiting, 'x'));

  EXPECT_EQ(port_bytes_waiting(), c.reported);
  EXPECT_EQ(port_read_available().size(), c.first_read);
  // With 65536 bytes waiting the reported count is 0, so no read is made although the line is
  // full.
  EXPECT_EQ(line.read_calls, c.first_read == 0 ? 0 : 1);
}

// 65535 is the largest count that survives the cut. 70000 - 65536 = 4464 is still above 255, so
// that read is a full one.
INSTANTIATE_TEST_SUITE_P(Counts, CountModulo65536,
                         ::testing::Values(WaitingCount{65535, 65535, 255}, WaitingCount{65536, 0, 0},
                                           WaitingCount{65539, 3, 3}, WaitingCount{70000, 4464, 255}));

// An empty text is handed on to the line and not dropped on the way.
TEST_F(PortRules, AnEmptyWriteIsOneZeroLengthWrite) {
  port_write("");
  ASSERT_EQ(line.writes().size(), 1u);
  EXPECT_EQ(line.writes()[0], "");
}

TEST_F(PortRules, AWriteGoesOutWholeInOneCall) {
  // Split for the same reason as above: \07 would be one character. The seven bytes include the
  // NUL, which must not end the write.
  const std::string command("XSA \0" "7\r", 7);
  port_write(command);
  ASSERT_EQ(line.writes().size(), 1u);
  EXPECT_EQ(line.writes()[0], command);
}

TEST_F(PortRules, OpenHandsOverTheUnitDefaults) {
  port_open();
  EXPECT_EQ(line.opened_name, "Com2:");
  // 32 characters and the NUL stored with them, which is part of the text handed over.
  EXPECT_EQ(line.opened_mode, std::string("baud=1200 parity=e data=7 stop=1\0", 33));
  EXPECT_EQ(line.opened_timeout_ms, 1000);
}

TEST_F(PortRules, OpenHandsOverTheValuesTheFrontEndSets) {
  // Static storage keeps the characters valid for as long as line_settings may refer to them.
  static constexpr std::string_view front_end_settings{"baud=9600 parity=n data=8 stop=1\0", 33};
  port_name = "Com4:";
  line_settings = front_end_settings;

  port_open();

  EXPECT_EQ(line.opened_name, "Com4:");
  EXPECT_EQ(line.opened_mode, std::string(front_end_settings));
  EXPECT_EQ(line.opened_mode.back(), '\0');
}

// All three values are first moved off their defaults, so a reset that forgot one would be
// noticed.
TEST_F(PortRules, ResetReturnsTheConfigurationToTheUnitDefaults) {
  port_name = "Com5:";
  line_settings = "9600,n,8,1";
  port_timeout_ms = 10;

  reset_port_configuration();

  EXPECT_EQ(port_name, "Com2:");
  EXPECT_EQ(line_settings, std::string_view("baud=1200 parity=e data=7 stop=1\0", 33));
  EXPECT_EQ(port_timeout_ms, 1000);
}

}  // namespace
}  // namespace orphy
