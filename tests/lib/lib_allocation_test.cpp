// Running out of memory at every allocation a call makes, one after the
// other: the call returns ORPHY_ERR_NO_MEMORY (or does its work), and no
// C++ exception reaches the C caller. This program's operator new serves
// the library too, so it can refuse the n-th allocation of a call.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "orphy/orphy.h"
#include "tests/box/box_process.h"

#include "tests/lib/refusing_allocator.h"

using orphy::lib_tests::allocations_left;

namespace {

using orphy::box_tests::RunningBox;

struct Call {
  const char* name;
  // Makes the call; the status it returned. Cleanup after it runs with no
  // limit and after the words were taken.
  std::function<orphy_status(const std::string& link)> make;
};

// The last error's length as the call under test left it.
thread_local std::size_t words_left = 0;

orphy_status noted(orphy_status status) {
  words_left = orphy_last_error(nullptr, 0);
  allocations_left = -1;
  return status;
}

class EveryAllocationFails : public ::testing::TestWithParam<Call> {};

TEST_P(EveryAllocationFails, GivesNoMemoryAndThrowsNothing) {
  RunningBox running({"--analog", "0=128"});
  ASSERT_TRUE(running.ready()) << running.why_not_ready();
  const std::string link = running.link();
  int refused = 0;
  orphy_status status = ORPHY_ERR_NO_MEMORY;
  // Every one of the first allocations, then every few: a scan of /sys makes thousands.
  for (long allowed = 0; allowed < 100000 && status == ORPHY_ERR_NO_MEMORY; allowed += 1 + allowed / 32) {
    allocations_left = allowed;
    try {
      status = GetParam().make(link);
    } catch (...) {
      allocations_left = -1;
      FAIL() << "an exception crossed the C interface after " << allowed << " allocations";
    }
    allocations_left = -1;
    if (status == ORPHY_ERR_NO_MEMORY) {
      ++refused;
      EXPECT_GT(words_left, 0u) << "no words for the failure";
    }
  }
  EXPECT_EQ(status, ORPHY_OK) << orphy_status_text(status);
  EXPECT_GT(refused, 0) << "no allocation of the call was refused: the test proves nothing";
}

orphy_status open_and_close(const std::string& link) {
  orphy_box* box = nullptr;
  const orphy_status status = noted(orphy_open(link.c_str(), &box));
  orphy_close(box);
  return status;
}

orphy_status start_recording(const std::string& link) {
  orphy_box* box = nullptr;
  const long left = allocations_left;
  allocations_left = -1;  // the open is another case's
  if (orphy_open(link.c_str(), &box) != ORPHY_OK) return ORPHY_ERR_OPEN_FAILED;
  allocations_left = left;
  const orphy_channel channels[] = {{ORPHY_ANALOG_VOLTS, 0}, {ORPHY_BINARY_INPUT, 2}};
  const orphy_record_options options = {channels, 2, 1.0, 10, 0.0};
  orphy_recording* recording = nullptr;
  const orphy_status status = noted(orphy_record_start(box, &options, &recording));
  orphy_record_free(recording);
  orphy_close(box);
  return status;
}

orphy_port_details listed[64];

orphy_status list_details(const std::string&) {
  size_t count = 0;
  return noted(orphy_list_port_details(listed, sizeof listed[0], 64, &count));
}

orphy_status probe(const std::string& link) {
  int answers = 0;
  return noted(orphy_probe(link.c_str(), &answers));
}

INSTANTIATE_TEST_SUITE_P(Calls, EveryAllocationFails,
                         ::testing::Values(Call{"Open", open_and_close}, Call{"RecordStart", start_recording},
                                           Call{"ListPortDetails", list_details}, Call{"Probe", probe}),
                         [](const ::testing::TestParamInfo<Call>& info) { return info.param.name; });

}  // namespace
