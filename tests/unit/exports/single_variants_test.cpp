// The single-precision variants of the command line: the operation's double
// rounded to the nearest single.
#include <cstdint>

#include "device/analog_output.h"
#include "device/fp_fault.h"
#include "device/values.h"
#include "exports/variants.h"
#include "tests/unit/exports/exports_fixture.h"

namespace orphy::exports_test {
namespace {

using SingleVariants = ExportsTest;

// The box's 128 stands for 128 * 5 / 255 = 2.50980392..., which no single holds. The nearest one,
// widened back to a double, is 2.5098040103912354, so the comparisons in double also show that no
// unrounded digits slip through.
TEST_F(SingleVariants, RoundTheReadingsToTheNearestSingle) {
  ASSERT_EQ(sa(0, 128), 128);
  EXPECT_EQ(stdrsas(0), 2.5098040103912354f);
  EXPECT_EQ(static_cast<double>(stdrsas(0)), 2.5098040103912354);
  EXPECT_EQ(stdrsas(1), -777.0f);

  box_answers("128");
  EXPECT_EQ(static_cast<double>(stdeads(0)), 2.5098040103912354);
  box_answers("128");
  EXPECT_EQ(static_cast<double>(stdeads(4)), static_cast<double>(0.05019607843137255f));
  EXPECT_EQ(stdeads(8), -777.0f);
  // No reply is queued for this call, so silence comes back as -700, scaled like a reading: -700 *
  // 5 / 255, about -13.73.
  EXPECT_EQ(static_cast<double>(stdeads(0)), static_cast<double>(static_cast<float>(-700.0 * 5 / 255)));
  EXPECT_EQ(take_fp_fault(), FpFault::none);
}

// 1.1 volts is 56.1 steps of 5 / 255 and goes out as 56, in a command sent twice by one call. The
// answer is the voltage asked for, not the 1.098 that 56 stands for.
TEST_F(SingleVariants, StdsasWidensTheVoltsExactly) {
  const float volts = 1.1f;  // 1.10000002384185791015625
  EXPECT_EQ(stdsas(0, volts), volts);
  EXPECT_EQ(rsa(0), 56);
  EXPECT_EQ(line.written(), "XSA 56\rXSA 56\r");
  // The literal rounds to the next single above 5, so the upper limit has no tolerance. Neither
  // refusal sends anything, as the unchanged bytes below show.
  EXPECT_EQ(stdsas(0, 5.0000005f), -777.0f);
  EXPECT_EQ(stdsas(1, 1.0f), -777.0f);
  EXPECT_EQ(line.written(), "XSA 56\rXSA 56\r");
}

// The fault must still be pending after the call: the variant returns the scaled BAD_NUMBER and
// does not take the fault itself.
TEST_F(SingleVariants, LeaveAReplyOverflowForTheCommandLineToReport) {
  box_answers(reply_beyond_double());
  EXPECT_EQ(static_cast<double>(stdeads(0)), static_cast<double>(static_cast<float>(BAD_NUMBER * 5.0 / 255)));
  EXPECT_EQ(take_fp_fault(), FpFault::overflow);
}

}  // namespace
}  // namespace orphy::exports_test
