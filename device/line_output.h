// Where the exchange writes its own line ("dans ead"). The command line
// installs its console output, which ends the run when a write fails; the
// default writes to standard output and ignores failures, since an exported
// entry point must never end its host.
#pragma once

#include <string_view>

namespace orphy {

using LineWriter = void (*)(std::string_view line_with_crlf);

void set_line_writer(LineWriter writer);  // nullptr restores the default
void write_device_line(std::string_view line_with_crlf);

}  // namespace orphy
