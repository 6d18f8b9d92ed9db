/*
 * Forwards both calls to the default session, which holds the chosen writer and its fallback.
 */
#include "device/line_output.h"

#include "device/box.h"

namespace orphy {

void set_line_writer(LineWriter writer) { default_box().set_line_writer(writer); }

void write_device_line(std::string_view line_with_crlf) { default_box().write_device_line(line_with_crlf); }

}  // namespace orphy
