/*
 * Turns tables of cases into GoogleTest parameters and runs them all through one test body. Each
 * row is multiplied by platform and separator, and the parameter keeps a pointer to its row. The
 * body starts a fresh box on the port link, runs the program to its end, and only then compares
 * output, exit code, received bytes and box state. The box has to be ready before the program
 * starts, since the program opens that link.
 */
#include "tests/e2e/driver_case.h"

#include <algorithm>

#include <gmock/gmock.h>

#include "tests/e2e/simulated_box.h"

namespace orphy::e2e {

std::vector<DriverCaseParam> on_every_platform(const std::vector<DriverCase>& table) {
  std::vector<DriverCaseParam> params;
  for (const DriverCase& c : table) {
    for (Platform platform : {Platform::native, Platform::wine}) {
      for (Separator separator : {Separator::point, Separator::comma}) {
        if (c.only && *c.only != separator) continue;
        // The address is that of the table's own element, which is why the loop takes `c` by
        // reference; the address of a copy would dangle.
        params.push_back({&c, platform, separator});
      }
    }
  }
  return params;
}

std::string case_name(const ::testing::TestParamInfo<DriverCaseParam>& info) {
  return info.param.c->name + "_" + name_of(info.param.platform) + "_" + name_of(info.param.separator);
}

// GoogleTest finds this by name and uses it in failure messages; otherwise it would dump the
// parameter's raw bytes.
void PrintTo(const DriverCaseParam& param, std::ostream* os) {
  *os << param.c->name << ", " << name_of(param.platform) << ", " << name_of(param.separator);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final line end adds no empty line, but blank lines in between are kept: "a\r\n\r\nb" gives
  // "a", "" and "b".
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Where the locale's separator changes what the case types or must read.
bool separator_matters(const DriverCase& c) {
  // Only the fields that the test passes through localize are searched.
  auto holds = [](const std::string& text) { return text.find("{d}") != std::string::npos; };
  return std::any_of(c.args.begin(), c.args.end(), holds) || holds(c.out) || holds(c.report_message);
}

TEST_P(DriverCaseTest, PrintsSendsAndEnds) {
  const DriverCase& c = *GetParam().c;
  const Platform platform = GetParam().platform;
  const Separator separator = GetParam().separator;
  if (std::string why = unavailable(platform); !why.empty()) GTEST_SKIP() << why;
  // A run there costs seconds: the comma locale is run where it changes the
  // case; elsewhere its run is the point locale's, which runs.
  if (separator == Separator::comma && !separator_matters(c)) {
    if (std::string why = not_in_ia32_vm(platform, "the comma locale runs only where the separator is typed or "
                                                   "printed; this case's run is its point twin's");
        !why.empty())
      GTEST_SKIP() << why;
  }

  SimulatedBox box(port_link(platform, 2), c.box);
  ASSERT_TRUE(box.ready()) << box.problem();
  const std::vector<std::string> args = localize(c.args, separator);
  ChildResult run = run_driver(platform, 2, separator, args);
  ASSERT_TRUE(run.exited()) << run.describe() << "; standard error: " << run.err;

  const bool report = !c.report_kind.empty();
  const std::string expected =
      report ? error_report(platform, 2, c.report_kind, localize(c.report_message, separator))
             : localize(c.out, separator);
  // Both sides go through visible, so a stray CR or accented byte can be read in the failure
  // message.
  EXPECT_EQ(visible(report ? mask_code_location(run.out) : run.out), visible(expected));
  EXPECT_EQ(run.exit_code, report ? 1 : 0) << "standard error: " << run.err;
  EXPECT_EQ(visible(box.received()), visible(c.line)) << "bytes the box received";
  const std::vector<std::string> state = lines_of(box.state());
  // Other lines in the box's state are allowed; only the listed ones must be present.
  for (const std::string& line : c.state) {
    EXPECT_THAT(state, ::testing::Contains(line)) << "box state";
  }
}

}  // namespace orphy::e2e
