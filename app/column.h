// A recorded channel as the file's header, the messages and the live view
// name it.
#pragma once

#include <string>

namespace orphy::app {

struct Column {
  std::string name;  // "A0", "B2"
  std::string unit;  // "V", or "" for counts and bits
};

}  // namespace orphy::app
