// pead and psad hand out the address of their own result double.
#include <string>

#include "device/analog_output.h"
#include "device/values.h"
#include "exports/variants.h"
#include "tests/unit/exports/exports_fixture.h"

namespace orphy::exports_test {
namespace {

using PointerVariants = ExportsTest;

TEST_F(PointerVariants, PeadKeepsOneAddressAndTheLatestResult) {
  box_answers("128");
  double* first = pead(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, 2.5098039215686274);

  box_answers("255");
  double* second = pead(7);
  EXPECT_EQ(second, first);
  EXPECT_EQ(*first, 2.0);

  // psad has its own double.
  const double volts = 2.5;
  EXPECT_NE(psad(0, &volts), first);
  EXPECT_EQ(*first, 2.0);
  EXPECT_EQ(line.written(), "XEA 0\rXEA 7\rXSA 128\rXSA 128\r");
}

TEST_F(PointerVariants, PeadPassesRefusalsAndFailureValuesThrough) {
  EXPECT_EQ(*pead(8), REFUSED);
  EXPECT_EQ(device_lines(), "dans ead\r\n");
  EXPECT_EQ(*pead(0), -700.0 * 5 / 255);  // the box stays silent
}

TEST_F(PointerVariants, PsadWorksOnACopyOfTheVolts) {
  double volts = 2.5;
  const double* result = psad(0, &volts);
  EXPECT_EQ(*result, 2.5);
  EXPECT_EQ(rsa(0), 128);
  volts = 1.0;  // changing the host's double afterwards changes nothing
  EXPECT_EQ(*result, 2.5);
  EXPECT_EQ(rsa(0), 128);
  EXPECT_EQ(line.written(), "XSA 128\rXSA 128\r");

  // Fed its own result, it reads it before storing the new one.
  EXPECT_EQ(psad(0, result), result);
  EXPECT_EQ(*result, 2.5);
}

TEST_F(PointerVariants, PsadRefusesWithoutCallingSad) {
  ASSERT_EQ(sa(0, 42), 42);
  line.clear_written();

  const double* from_null = psad(0, nullptr);
  ASSERT_NE(from_null, nullptr);
  EXPECT_EQ(*from_null, REFUSED);

  const double too_high = 5.5;
  EXPECT_EQ(*psad(0, &too_high), REFUSED);
  const double fine = 1.0;
  EXPECT_EQ(*psad(1, &fine), REFUSED);

  EXPECT_EQ(line.written(), "");
  EXPECT_EQ(rsa(0), 42);
}

}  // namespace
}  // namespace orphy::exports_test
