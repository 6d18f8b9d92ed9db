/*
 * Carries out the engine's readings and actions as calls on one open box, one call each, and hands
 * back the status of that call. A kind that no case covers is refused without a call.
 */
#include "lib/recording/box_line.h"

namespace orphy::recording {

orphy_status BoxLine::read(const orphy_channel& channel, double& value) {
  switch (channel.kind) {
    case ORPHY_ANALOG_VOLTS:
      return orphy_read_volts(box_, channel.number, &value);
    case ORPHY_ANALOG_RAW: {
      int count = 0;
      const orphy_status status = orphy_read_raw(box_, channel.number, &count);
      // The count reaches value only on success, so a failed raw reading leaves the caller's
      // number as it was.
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

orphy_status BoxLine::perform(const orphy_action& action) {
  switch (action.kind) {
    case ORPHY_ACTION_OUTPUT_VOLTS:
      return orphy_set_volts(box_, action.value, nullptr);
    case ORPHY_ACTION_OUTPUT_LEVEL:
      // The cast drops the fraction: 2.9 sets level 2.
      return orphy_set_level(box_, static_cast<int>(action.value));
    case ORPHY_ACTION_BINARY_OUTPUT:
      return orphy_set_bit(box_, action.output, action.value != 0 ? 1 : 0);
  }
  return ORPHY_ERR_REFUSED;
}

}  // namespace orphy::recording
