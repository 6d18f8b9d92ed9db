// How a host calls each exported name: convention, declared arguments,
// where the result comes back and how many stack bytes the callee removes.
// Written from the interface a host is promised, independently of the
// driver's own declarations.
#pragma once

#include <string_view>
#include <vector>

#include "tests/win32/native_call.h"

namespace orphy::host_test {

enum class ResultKind { integer, real, text, pointer_to_real };

struct Signature {
  std::string_view name;
  Convention convention;
  std::vector<Argument::Kind> parameters;  // declared order
  ResultKind result;
  int bytes_removed;
};

// nullptr for a name that is not exported.
const Signature* signature_of(std::string_view name);

}  // namespace orphy::host_test
