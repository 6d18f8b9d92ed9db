// The names Windows opens for the ports a user types.
#include <gtest/gtest.h>

#include "app/system_port_name.h"

namespace orphy::app {
namespace {

TEST(SystemPortName, EveryComNumberGoesThroughTheDeviceNamespaceAndOtherNamesPassUnchanged) {
  struct Case {
    const char* typed;
    const char* opened;
  };
  for (const Case& c : {Case{"COM3", "\\\\.\\COM3"}, Case{"COM12", "\\\\.\\COM12"}, Case{"com255", "\\\\.\\COM255"},
                        Case{"Com1:", "Com1:"}, Case{"COM0", "COM0"}, Case{"COM", "COM"}, Case{"COMX", "COMX"},
                        Case{"COM1a", "COM1a"}, Case{"COM1234", "COM1234"}, Case{"\\\\.\\COM4", "\\\\.\\COM4"},
                        Case{"C:\\ports\\box", "C:\\ports\\box"}})
    EXPECT_EQ(system_port_name(c.typed), c.opened) << c.typed;
}

}  // namespace
}  // namespace orphy::app
