/*
 * Runs the shared mode text cases through read_mode_text. The optional values it returns are
 * turned into the table's plain numbers, with 0 for a value the text does not name, and then
 * compared one by one.
 */
#include <gtest/gtest.h>

#include "serial/mode_text.h"
#include "tests/unit/serial/mode_text_cases.h"

namespace orphy {
namespace {

using testing::ModeTextCase;

int stop_tenths(StopBits stop) {
  switch (stop) {
    case StopBits::one: return 10;
    case StopBits::one_and_half: return 15;
    case StopBits::two: return 20;
  }
  return 0;
}

class ReadModeText : public ::testing::TestWithParam<ModeTextCase> {};

TEST_P(ReadModeText, NamesTheValuesBuildCommDcbWouldSet) {
  const ModeTextCase c = GetParam();
  const auto mode = read_mode_text(c.text);
  ASSERT_EQ(mode.has_value(), c.readable);
  // An unreadable text gives no mode to look into, so its case ends here.
  if (!mode) return;
  EXPECT_EQ(mode->baud.value_or(0), c.baud);
  // The enumerator's value is the letter itself, so parity=e compares as 'e'.
  EXPECT_EQ(mode->parity ? static_cast<char>(*mode->parity) : '\0', c.parity);
  EXPECT_EQ(mode->data_bits.value_or(0), c.data_bits);
  EXPECT_EQ(mode->stop_bits ? stop_tenths(*mode->stop_bits) : 0, c.stop_tenths);
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadModeText, ::testing::ValuesIn(testing::mode_text_cases));

}  // namespace
}  // namespace orphy
