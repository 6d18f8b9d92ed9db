// Which channels exist, for every room of the library that is handed one by
// a caller: a C caller may store any int in the kind field.
#pragma once

#include <cstring>

#include "orphy/orphy.h"

namespace orphy::lib {

// The kind as the caller stored it; loading a value outside the
// enumeration's range is undefined in C++, so the bytes are read as an int.
inline int kind_of(const orphy_channel& channel) {
  static_assert(sizeof channel.kind == sizeof(int));
  int kind = 0;
  std::memcpy(&kind, &channel.kind, sizeof kind);
  return kind;
}

inline bool channel_exists(const orphy_channel& channel) {
  switch (kind_of(channel)) {
    case ORPHY_ANALOG_VOLTS:
    case ORPHY_ANALOG_RAW: return channel.number >= 0 && channel.number < ORPHY_ANALOG_INPUTS;
    case ORPHY_BINARY_INPUT: return channel.number >= 0 && channel.number < ORPHY_BINARY_INPUTS;
  }
  return false;
}

}  // namespace orphy::lib
