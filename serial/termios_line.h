// The line settings of the native backend: raw bytes both ways, the
// receiver on, no modem lines, and speed, parity, size and stop bits from a
// mode text read as on Windows.
#pragma once

#include <termios.h>

#include <string_view>

#include "serial/mode_text.h"

namespace orphy {

// Speed constant for a rate in baud; false when termios has none for it.
bool termios_speed_for(std::uint32_t baud, speed_t& speed);

// Changes the named values of the line; false (and t untouched) when the
// mode asks for a speed the system cannot run.
bool apply_line_mode(termios& t, const LineMode& mode);

// Raw mode with the mode text applied. A text that cannot be read, or names
// a speed the system lacks, leaves speed, parity, size and stop bits as t had
// them; the rest of raw mode applies regardless.
void configure_line(termios& t, std::string_view mode_text);

}  // namespace orphy
