/*
 * Resets the process state around each test and gathers the device's lines in between, in one
 * string shared by the tests.
 */
#include "tests/unit/exports/exports_fixture.h"

#include "device/line_output.h"
#include "exports/variants.h"

namespace orphy::exports_test {
namespace {

std::string captured;

void capture(std::string_view text) { captured += text; }

}  // namespace

void ExportsState::SetUp() {
  reset_process_state();
  captured.clear();
  set_line_writer(&capture);
}

void ExportsState::TearDown() {
  set_line_writer(nullptr);
  reset_process_state();
}

const std::string& ExportsState::device_lines() { return captured; }

// 10^309 passes the largest double, about 1.8e308.
std::string reply_beyond_double() { return "1" + std::string(309, '0'); }

}  // namespace orphy::exports_test
