// A table-driven case: one run of sondrel_orphy2 against a fresh box, with
// what it must print, the exit code, the bytes the box must receive and the
// state it must end in. Each table runs natively and under Wine, in a point
// and a comma locale.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/driver_run.h"

namespace orphy::e2e {

struct DriverCase {
  std::string name = {};           // test name part: letters, digits, '_'
  std::vector<std::string> args = {};  // "{d}" is the locale's decimal separator
  std::vector<std::string> box = {};   // orphy-box options
  std::string out = {};            // expected standard output ("{d}" as above)
  std::string line = {};           // the bytes the box must receive, exactly
  std::vector<std::string> state = {};  // lines the box's state must hold
  // An error report instead of `out`: its kind and message; exit code 1.
  std::string report_kind = {};
  std::string report_message = {};
  std::optional<Separator> only = {};  // run in this locale only
};

struct DriverCaseParam {
  const DriverCase* c;
  Platform platform;
  Separator separator;
};

// Every case of `table` on both platforms and in both locales (or its only
// one). The table must outlive the tests.
void PrintTo(const DriverCaseParam& param, std::ostream* os);

std::vector<DriverCaseParam> on_every_platform(const std::vector<DriverCase>& table);
std::string case_name(const ::testing::TestParamInfo<DriverCaseParam>& info);

class DriverCaseTest : public ::testing::TestWithParam<DriverCaseParam> {};

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace orphy::e2e
