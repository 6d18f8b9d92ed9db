/*
 * Gathers what the device writes during a test and reads back the scripted line's event log. State
 * is reset before the capture starts, and the writer is removed before the closing reset.
 */
#include "tests/unit/device/device_fixture.h"

#include "device/device_state.h"
#include "device/fp_fault.h"
#include "device/line_output.h"

namespace orphy::device_test {
namespace {

std::string captured;

void capture(std::string_view text) { captured += text; }

}  // namespace

void DeviceTest::SetUp() {
  reset_device_state();
  captured.clear();
  set_line_writer(&capture);
}

void DeviceTest::TearDown() {
  set_line_writer(nullptr);
  reset_device_state();
}

const std::string& DeviceTest::device_lines() { return captured; }

std::vector<orphy::testing::FakeLine::Event> DeviceTest::events_after_last_write() const {
  const auto& events = line.events();
  // events.size() stands for "no write seen", as no index can equal it.
  std::size_t last_write = events.size();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind == orphy::testing::FakeLine::Event::Kind::write) last_write = i;
  }
  if (last_write == events.size()) return {};
  return {events.begin() + static_cast<std::ptrdiff_t>(last_write) + 1, events.end()};
}

double DeviceTest::last_write_at() const {
  double at = -1.0;
  for (const auto& event : line.events()) {
    // Taking off now() - elapsed() puts the event on the scale of elapsed(); -1 means no write.
    if (event.kind == orphy::testing::FakeLine::Event::Kind::write) at = event.at - (line.now() - line.elapsed());
  }
  return at;
}

}  // namespace orphy::device_test
