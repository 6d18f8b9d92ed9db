// Texts that need no box: the version and what each status means.
#include <array>

#include "orphy/orphy.h"

// The header's macros serve C hosts that never see the build; a release that
// changes VERSION without them must not build.
static_assert(ORPHY_VERSION_MAJOR == ORPHY_BUILD_VERSION_MAJOR && ORPHY_VERSION_MINOR == ORPHY_BUILD_VERSION_MINOR &&
                  ORPHY_VERSION_PATCH == ORPHY_BUILD_VERSION_PATCH,
              "ORPHY_VERSION_* in include/orphy/orphy.h differ from the VERSION file");

namespace {

constexpr std::array<const char*, 18> status_texts{
    "ok",
    "bad argument",
    "no such port",
    "not a serial device",
    "permission denied",
    "port busy",
    "port could not be opened",
    "port lost",
    "box silent",
    "reply not a number",
    "channel or value refused",
    "box closed",
    "out of memory",
    "interval too short",
    "recording stopped",
    "array too small",
    "several boxes answer",
    "no trigger within the time-out",
};

}  // namespace

extern "C" const char* orphy_status_text(orphy_status status) {
  const auto index = static_cast<unsigned>(status);
  return index < status_texts.size() ? status_texts[index] : "unknown status";
}

extern "C" const char* orphy_version(void) { return ORPHY_VERSION_TEXT; }
