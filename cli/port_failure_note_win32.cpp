/*
 * Does nothing on a port failure: all three arguments are ignored.
 */
#include "cli/port_failure_note.h"

namespace orphy {

void note_port_failure(std::string_view, std::string_view, const PortOpenResult&) {}

}  // namespace orphy
