// The engine's line in production: the session calls on one open box.
#pragma once

#include "lib/recording/recording_engine.h"

namespace orphy::recording {

class BoxLine final : public Line {
 public:
  explicit BoxLine(orphy_box* box) : box_(box) {}
  orphy_status read(const orphy_channel& channel, double& value) override;
  orphy_status reopen() override { return orphy_reopen(box_); }
  orphy_status perform(const orphy_action& action) override;

 private:
  orphy_box* box_;
};

}  // namespace orphy::recording
