// Where a session writes its own line ("dans ead"). A new session writes it
// nowhere. The default session writes it to standard output and ignores
// failures, since an exported entry point must never end its host; the
// command line installs its console output, which ends the run when a write
// fails. The free functions act on the default session.
#pragma once

#include <string_view>

namespace orphy {

using LineWriter = void (*)(std::string_view line_with_crlf);

void set_line_writer(LineWriter writer);  // nullptr restores the default
void write_device_line(std::string_view line_with_crlf);

}  // namespace orphy
