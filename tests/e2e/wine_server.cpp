// Debian's wineserver wrapper starts the server with -p0: it quits as soon
// as the last program ends, and a program that starts at that moment fails
// with "wine client error". One server that outlives each run by a few
// seconds serves the whole suite instead, and then ends by itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/child_process.h"
#include "tests/e2e/driver_run.h"

namespace orphy::e2e {
namespace {

using namespace std::chrono_literals;

bool wine_cases_selected() {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const ::testing::TestInfo& test = *suite.GetTestInfo(t);
      if (test.should_run() && std::string(test.name()).find("wine") != std::string::npos) return true;
    }
  }
  return false;
}

class LastingWineServer : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!unavailable(Platform::wine).empty() || !wine_cases_selected()) return;
    // Another front for wine (ORPHY_WINE) keeps its own server.
    const char* front = std::getenv("ORPHY_WINE");
    if (front != nullptr && *front != '\0') return;
    std::vector<std::string> environment = environment_without_locale();
    environment.push_back(std::string("WINEPREFIX=") + std::getenv("ORPHY_WINEPREFIX"));
    environment.push_back("WINEDEBUG=-all");
    // Let a server that is already on its way out finish first.
    run_child({"wineserver", "-w"}, environment, 20s);
    // Its output goes nowhere: it lists its leftover objects when it ends,
    // long after this suite stopped reading.
    ChildResult started =
        run_child({"sh", "-c", "exec wineserver -p10 >/dev/null 2>&1"}, environment, 30s);
    if (!started.exited() || started.exit_code != 0) {
      std::fprintf(stderr, "wineserver -p10: %s %s\n", started.describe().c_str(), started.err.c_str());
    }
  }
};

[[maybe_unused]] ::testing::Environment* const lasting_wine_server =
    ::testing::AddGlobalTestEnvironment(new LastingWineServer);

}  // namespace
}  // namespace orphy::e2e
