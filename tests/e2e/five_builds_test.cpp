// The five programs differ only in their port and identity texts: each one
// names its own port in the usage text, answers TITRE and DETAIL (and their
// STD rows) with its own texts, and talks to the box on its own port.
#include <gtest/gtest.h>

#include "tests/e2e/driver_run.h"
#include "tests/e2e/simulated_box.h"

namespace orphy::e2e {
namespace {

std::string titre(int port) { return "Orphy GTS, Com" + std::to_string(port) + ":\r\n"; }

std::string detail(int port) {
  const std::string date = port == 1 ? "le 20 oct 2004" : "le 15 janvier 2008";
  return "DLL pour Orphy GTS en Com" + std::to_string(port) + ":, par Ostrevan, " + date + "\r\n";
}

struct BuildParam {
  int port;
  Platform platform;
};

void PrintTo(const BuildParam& p, std::ostream* os) {
  *os << module_name(p.platform, p.port) << ", " << name_of(p.platform);
}

class EachBuild : public ::testing::TestWithParam<BuildParam> {
 protected:
  std::string run(const std::vector<std::string>& args) {
    ChildResult result = run_driver(GetParam().platform, GetParam().port, Separator::point, args);
    EXPECT_TRUE(result.exited() && result.exit_code == 0) << result.describe() << "; " << result.err;
    return visible(result.out);
  }
};

TEST_P(EachBuild, NamesItsPortAndTalksOnIt) {
  const auto [port, platform] = GetParam();
  if (std::string why = unavailable(platform); !why.empty()) GTEST_SKIP() << why;
  SimulatedBox box(port_link(platform, port), {"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.problem();

  EXPECT_EQ(run({}), visible(usage_text(port)));
  EXPECT_EQ(run({"TITRE"}), visible(titre(port)));
  EXPECT_EQ(run({"STDTITRE"}), visible(titre(port)));
  EXPECT_EQ(run({"DETAIL"}), visible(detail(port)));
  EXPECT_EQ(run({"STDDETAIL"}), visible(detail(port)));
  // A reading only comes back when the program opened this build's port.
  EXPECT_EQ(run({"EAD", "0"}), visible("2.50980392156862742\r\n"));
  EXPECT_EQ(visible(box.received()), visible("XEA 0\r"));
}

std::vector<BuildParam> every_build() {
  std::vector<BuildParam> params;
  for (Platform platform : {Platform::native, Platform::wine}) {
    for (int port = 1; port <= 5; ++port) params.push_back({port, platform});
  }
  return params;
}

INSTANTIATE_TEST_SUITE_P(FiveBuilds, EachBuild, ::testing::ValuesIn(every_build()),
                         [](const ::testing::TestParamInfo<BuildParam>& info) {
                           return "sondrel_orphy" + std::to_string(info.param.port) + "_" +
                                  name_of(info.param.platform);
                         });

}  // namespace
}  // namespace orphy::e2e
