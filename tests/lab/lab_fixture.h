// The lab's server on a loopback port, its session, and orphy-box as its box.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "app/lab/lab_routes.h"
#include "tests/box/box_process.h"

namespace orphy::lab::testing {

class LabFixture {
 public:
  LabFixture();
  ~LabFixture();

  httplib::Client client() const;
  // A POST with the program's secret, as the page sends it.
  httplib::Result post(const std::string& path, const std::string& body) const;
  // {"port":"<the box's link>", ...rest}
  std::string with_port(const std::string& rest = "") const;
  // Waits until the box's state file holds `text` (2 s at most): the box
  // takes a setting after the driver has sent it.
  bool box_state_holds(const std::string& text);
  // Waits until the recording has ended (10 s at most).
  bool wait_for_end(int id) const;

  box_tests::RunningBox box{{"--analog", "0=128", "--analog", "1=51"}};
  LabSession session;
  std::shared_ptr<LabContext> context = std::make_shared<LabContext>();
  view::GuardedSite service{view::ListenAddress{}};
};

}  // namespace orphy::lab::testing
