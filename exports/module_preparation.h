// What a program loaded as a module by a host lacks: its start-up never ran,
// so on Windows nothing filled its import address table. Every entry point
// calls this before anything that could go through an import.
#pragma once

namespace orphy {

void prepare_module_for_host();

}  // namespace orphy
