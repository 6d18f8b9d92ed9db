// reset_process_state: one call back to the start values of a fresh process.
#include <string>

#include "device/analog_inputs.h"
#include "device/analog_output.h"
#include "device/binary_channels.h"
#include "device/exchange.h"
#include "device/fp_fault.h"
#include "exports/entry_points.h"
#include "exports/port_use.h"
#include "exports/variants.h"
#include "serial/serial_port.h"
#include "tests/unit/exports/exports_fixture.h"

namespace orphy::exports_test {
namespace {

using ProcessState = ExportsTest;

TEST_F(ProcessState, ResetGivesBackAFreshProcess) {
  box_answers("128");
  orphy_entry_pead(0);  // opens the port, reads a reply
  const double volts = 2.5;
  orphy_entry_psad(0, &volts);
  orphy_entry_sb(4, 1);
  record_fp_fault(FpFault::overflow);
  ASSERT_EQ(line.open_calls, 1);
  ASSERT_NE(line_settings, default_line_settings);

  reset_process_state();

  EXPECT_EQ(pead_result, 0.0);
  EXPECT_EQ(psad_result, 0.0);
  EXPECT_EQ(rsa(0), 0);
  EXPECT_EQ(rsad(0), 0.0);
  for (int output = 0; output < 6; ++output) EXPECT_EQ(rsb(output), 0) << output;
  EXPECT_EQ(last_reply(), "");
  EXPECT_STREQ(nea(0), "");
  EXPECT_EQ(command_buffer(), "");
  EXPECT_EQ(port_name, default_port_name);
  EXPECT_EQ(line_settings, default_line_settings);
  EXPECT_EQ(take_fp_fault(), FpFault::none);
  EXPECT_FALSE(port_opened_by_entry_point());

  orphy_entry_sa(0, 7);  // the next box-talking entry point opens again
  EXPECT_EQ(line.open_calls, 2);
}

}  // namespace
}  // namespace orphy::exports_test
