// Lines on standard output. Log lines are dropped rather than written when
// the reader has stopped reading: a box must never stall on its log.
#pragma once

#include <string_view>

namespace orphy::box {

// Written whatever it takes (the ready line, the state on request).
void print_line(std::string_view line);
// Written only if standard output takes it at once.
void log_line(std::string_view line);

}  // namespace orphy::box
