// This program's operator new, which refuses allocations once told to.
#pragma once

namespace orphy::lib_tests {
// Allocations still granted in this thread; -1: no limit.
extern thread_local long allocations_left;
}  // namespace orphy::lib_tests
