/*
 * Chooses the console that output goes through: the installed one, or the platform's when none is.
 */
#include "cli/console.h"

namespace orphy {

namespace {
constinit const ConsoleBackend* installed_console = nullptr;
}

void set_console(const ConsoleBackend* console) { installed_console = console; }

const ConsoleBackend& active_console() { return installed_console ? *installed_console : platform_console(); }

}  // namespace orphy
