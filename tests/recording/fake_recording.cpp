/*
 * Advances a scripted clock by what each wait, reading or output action costs, so nothing here
 * sleeps. The box moves the same clock the waits use, and picks its faults by the time a call
 * starts, not by when it ends.
 */
#include "tests/recording/fake_recording.h"

#include "lib/recording/output_action.h"
#include "lib/recording/record_plan.h"

namespace orphy::recording::testing {

bool FakeTiming::wait_until(double deadline) {
  if (on_wait) on_wait(deadline);
  if (record_waits) waits.push_back(deadline);
  // Looked at after on_wait, so a stop set in that callback ends this very wait, with the clock
  // unmoved.
  if (stop) return false;
  // A deadline already past leaves the clock alone: time never runs back.
  if (deadline > now) now = deadline + wake_latency;
  return true;
}

orphy_status FakeBox::read(const orphy_channel& channel, double& value) {
  ++reads;
  if (on_read) on_read();
  const double start = timing_.now;
  if (start >= closed_from) return ORPHY_ERR_CLOSED;
  if (!open_ || !port_present(start)) {
    // The loss lasts even if the port returns, until reopen() finds it present.
    open_ = false;
    return ORPHY_ERR_PORT_LOST;
  }
  if (!answering(start)) {
    timing_.now += 0.1 + 1.0;  // the pause, then the reply limit
    return ORPHY_ERR_SILENT;
  }
  timing_.now += reading_seconds(channel) + extra_cost(start);
  value = value_at(channel, start);
  return ORPHY_OK;
}

orphy_status FakeBox::perform(const orphy_action& action) {
  const double start = timing_.now;
  performed.push_back({start, action});
  timing_.now += action_seconds(action);
  return output_result(start);
}

orphy_status FakeBox::reopen() {
  reopen_times.push_back(timing_.now);
  if (timing_.now >= closed_from) return ORPHY_ERR_CLOSED;
  open_ = port_present(timing_.now);
  return open_ ? ORPHY_OK : ORPHY_ERR_NO_PORT;
}

}  // namespace orphy::recording::testing
