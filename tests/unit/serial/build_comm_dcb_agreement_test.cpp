// The native backend reads mode texts itself; here, where the real
// BuildCommDCBA exists, the same cases are put to it.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/unit/serial/mode_text_cases.h"

namespace orphy {
namespace {

using testing::ModeTextCase;

char parity_letter(BYTE parity) {
  switch (parity) {
    case NOPARITY: return 'n';
    case EVENPARITY: return 'e';
    case ODDPARITY: return 'o';
    case MARKPARITY: return 'm';
    case SPACEPARITY: return 's';
  }
  return '?';
}

int stop_tenths(BYTE stop) {
  switch (stop) {
    case ONESTOPBIT: return 10;
    case ONE5STOPBITS: return 15;
    case TWOSTOPBITS: return 20;
  }
  return -1;
}

class BuildCommDcbAgrees : public ::testing::TestWithParam<ModeTextCase> {};

TEST_P(BuildCommDcbAgrees, WithTheCaseTable) {
  const ModeTextCase c = GetParam();
  // A block no case names as such, to see what the call leaves alone.
  DCB before{};
  before.DCBlength = sizeof(DCB);
  before.BaudRate = 110;
  before.Parity = NOPARITY;
  before.ByteSize = 8;
  before.StopBits = ONE5STOPBITS;
  DCB block = before;

  const std::string text(c.text);  // the call reads up to the first NUL
  const bool readable = BuildCommDCBA(text.c_str(), &block) != FALSE;

  ASSERT_EQ(readable, c.readable);
  if (!readable) return;
  EXPECT_EQ(block.BaudRate, c.baud ? c.baud : before.BaudRate);
  EXPECT_EQ(parity_letter(block.Parity), c.parity ? c.parity : parity_letter(before.Parity));
  EXPECT_EQ(block.ByteSize, c.data_bits ? c.data_bits : before.ByteSize);
  EXPECT_EQ(stop_tenths(block.StopBits), c.stop_tenths ? c.stop_tenths : stop_tenths(before.StopBits));
}

INSTANTIATE_TEST_SUITE_P(Texts, BuildCommDcbAgrees, ::testing::ValuesIn(testing::mode_text_cases));

}  // namespace
}  // namespace orphy
