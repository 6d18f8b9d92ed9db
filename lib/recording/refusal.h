// Why the engine refused a setting, for orphy_last_error.
#pragma once

#include <string>

#include "orphy/orphy.h"

namespace orphy::recording {

struct Refusal {
  orphy_status status = ORPHY_OK;
  std::string reason;
  explicit operator bool() const { return status != ORPHY_OK; }
};

inline Refusal refuse(orphy_status status, std::string reason) { return {status, std::move(reason)}; }

}  // namespace orphy::recording
