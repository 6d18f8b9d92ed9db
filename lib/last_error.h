// The text orphy_last_error gives back: one per thread, set by every call
// that fails, cleared by every call that succeeds.
#pragma once

#include <string>

#include "orphy/orphy.h"

namespace orphy::lib {

void clear_last_error() noexcept;
void set_last_error(std::string text);

// Sets the text and returns the status, for `return failure(...)`.
orphy_status failure(orphy_status status, std::string text);
// Never throws: for the paths that report running out of memory.
orphy_status failure(orphy_status status, const char* text) noexcept;
// Clears the text when the status is ORPHY_OK; returns the status.
orphy_status success_or(orphy_status status) noexcept;
// What a call leaves behind: no text after ORPHY_OK, and at least the
// status's own words after a failure that gave none.
orphy_status settled(orphy_status status) noexcept;

}  // namespace orphy::lib
