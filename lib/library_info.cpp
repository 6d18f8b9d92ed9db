// Texts that need no box: the version and what each status means.
#include <array>

#include "orphy/orphy.h"

namespace {

constexpr std::array<const char*, 17> status_texts{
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
};

}  // namespace

extern "C" const char* orphy_status_text(orphy_status status) {
  const auto index = static_cast<unsigned>(status);
  return index < status_texts.size() ? status_texts[index] : "unknown status";
}

extern "C" const char* orphy_version(void) { return "1.0.0"; }
