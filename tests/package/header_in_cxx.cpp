// orphy.h in a C++ program of the oldest standard a host may still use: it
// compiles, and links against the library only if the declarations keep C
// linkage.
#include <orphy/orphy.h>

#include <cstring>

int main() {
  orphy_channel channel = {ORPHY_ANALOG_VOLTS, 0};
  return orphy_parse_channel("a3", 0, &channel) == ORPHY_OK && channel.number == 3 &&
                 std::strcmp(orphy_version(), ORPHY_RELEASE) == 0
             ? 0
             : 1;
}
