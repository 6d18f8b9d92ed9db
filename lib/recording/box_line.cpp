#include "lib/recording/box_line.h"

namespace orphy::recording {

orphy_status BoxLine::read(const orphy_channel& channel, double& value) {
  switch (channel.kind) {
    case ORPHY_ANALOG_VOLTS:
      return orphy_read_volts(box_, channel.number, &value);
    case ORPHY_ANALOG_RAW: {
      int count = 0;
      const orphy_status status = orphy_read_raw(box_, channel.number, &count);
      if (status == ORPHY_OK) value = count;
      return status;
    }
    case ORPHY_BINARY_INPUT: {
      int bit = 0;
      const orphy_status status = orphy_read_bit(box_, channel.number, &bit);
      if (status == ORPHY_OK) value = bit;
      return status;
    }
  }
  return ORPHY_ERR_REFUSED;
}

}  // namespace orphy::recording
