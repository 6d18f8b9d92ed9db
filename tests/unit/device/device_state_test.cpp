// One call returns every piece of the device's process-wide state to where a
// fresh process starts.
#include <string>

#include "device/analog_inputs.h"
#include "device/analog_output.h"
#include "device/binary_channels.h"
#include "device/device_state.h"
#include "device/exchange.h"
#include "device/fp_fault.h"
#include "device/values.h"
#include "tests/unit/device/device_fixture.h"

namespace orphy::device_test {
namespace {

TEST_F(DeviceTest, ResetReturnsEveryValueToItsStart) {
  sa(0, 200);
  sb(3, 1);
  sb(5, 1);
  line.arrive(repeated("1", 400, '0', "\r"), 0.15);
  ead(0);  // leaves a reply, a marked name buffer and an overflow fault
  nead(6);

  reset_device_state();

  EXPECT_EQ(command_buffer(), "");
  EXPECT_EQ(last_reply(), "");
  EXPECT_STREQ(name_buffer(), "");
  EXPECT_EQ(last_output_level, 0);
  EXPECT_EQ(rsa(0), 0);
  EXPECT_EQ(rsad(0), 0.0);
  EXPECT_EQ(output_bits, 0);
  for (std::int32_t channel = 0; channel < 6; ++channel) EXPECT_EQ(rsb(channel), 0);
  EXPECT_EQ(take_fp_fault(), FpFault::none);
  EXPECT_STREQ(nea(0), "");
  EXPECT_EQ(std::string(neb(0)), "Entr\xE9" "e binaire 0");
}

}  // namespace
}  // namespace orphy::device_test
