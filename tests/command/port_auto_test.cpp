// `--port auto` against orphy-box links that ComN: leads to: the one box
// that answers is used; none or several name each port tried and what it
// said. Without auto, no other port hears a byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orphy/orphy.h"
#include "tests/box/box_process.h"
#include "tests/command/orphy_process.h"

namespace orphy::command_tests {
namespace {

using box_tests::RunningBox;

// The boxes on Com1: .. Com5:, by index; nullptr where ComN: leads nowhere.
std::vector<std::string> com_environment(const std::vector<const RunningBox*>& boxes) {
  std::vector<std::string> environment;
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string variable = "ORPHY_COM" + std::to_string(i + 1) + "=";
    const RunningBox* box = i < boxes.size() ? boxes[i] : nullptr;
    // All five variables are set every time, so none is inherited from the test's own environment.
    // With {nullptr, &silent}, ORPHY_COM2 is the silent box's link and the other four name paths
    // under /nonexistent.
    environment.push_back(variable + (box ? box->link() : "/nonexistent/orphy-auto-com" + std::to_string(i + 1)));
  }
  return environment;
}

Ended read_with(const std::vector<std::string>& args, const std::vector<const RunningBox*>& boxes) {
  Launch launch = launch_of(args);
  launch.environment = com_environment(boxes);
  OrphyProcess process(launch);
  return process.wait(20.0);
}

// A real adapter on this machine would be written to by these tests.
bool machine_has_usb_serial_adapter() {
  std::vector<orphy_port_details> ports(256);
  std::size_t count = 0;
  orphy_list_port_details(ports.data(), sizeof ports[0], ports.size(), &count);
  // Bounded by both numbers, since count may be larger than the 256 entries there is room for.
  for (std::size_t i = 0; i < count && i < ports.size(); ++i)
    if (ports[i].usb_vendor_id != 0) return true;
  return false;
}

class PortAuto : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, and PortAutoRefuses inherits it, so its
    // cases are covered too.
    if (machine_has_usb_serial_adapter()) GTEST_SKIP() << "a USB serial adapter is plugged in: it would be probed";
  }
};

TEST_F(PortAuto, UsesTheOneBoxThatAnswers) {
  RunningBox silent({"--misbehave", "silent"});
  RunningBox box({"--binary", "0=1", "--analog", "3=255"});
  ASSERT_TRUE(silent.ready() && box.ready()) << silent.why_not_ready() << box.why_not_ready();
  // Com2: leads to the silent box and Com4: to the good one, with dead ports between and after, so
  // the search has to get past both kinds of failure.
  const Ended run = read_with({"read", "A3", "--port", "auto"}, {nullptr, &silent, nullptr, &box});
  EXPECT_EQ(run.exit_code, 0) << run.describe();
  // Analog 255 is the full scale, 5 V.
  EXPECT_EQ(run.out, "A3 5.000 V\n");
  EXPECT_NE(run.err.find("the box is on " + box.link()), std::string::npos) << run.err;
}

struct Refusal {
  const char* name;
  std::vector<std::vector<std::string>> boxes;  // options of the box on Com1:, Com2: ...; {} for none
  std::vector<std::string> words;               // "{N}" is the link of the box on ComN+1:
};

class PortAutoRefuses : public PortAuto, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PortAutoRefuses, NamesEachPortTriedAndWhatItSaid) {
  const Refusal& c = GetParam();
  // The boxes are held by pointer so that their addresses stay put while the vector grows; on_com
  // keeps raw pointers to them and must not outlive it.
  std::vector<std::unique_ptr<RunningBox>> running;
  std::vector<const RunningBox*> on_com;
  for (const std::vector<std::string>& options : c.boxes) {
    if (options.empty()) {
      // The empty place is kept, so that an index in on_com is still the COM number less one.
      on_com.push_back(nullptr);
      continue;
    }
    running.push_back(std::make_unique<RunningBox>(options));
    ASSERT_TRUE(running.back()->ready()) << running.back()->why_not_ready();
    on_com.push_back(running.back().get());
  }
  const Ended run = read_with({"read", "B0", "--port", "auto"}, on_com);
  EXPECT_EQ(run.exit_code, 1) << run.describe();
  EXPECT_EQ(run.out, "");
  for (std::string words : c.words) {
    for (std::size_t i = 0; i < on_com.size(); ++i) {
      std::string mark(1, '{');
      mark += std::to_string(i);
      mark += '}';
      // Puts the real link, known only once the box runs, in place of its mark: in "{2} (Com3:): a
      // box answers" the mark {2} becomes the link of on_com[2]. A mark is replaced once per text,
      // and words is a copy, so the case itself stays as written.
      if (const auto at = words.find(mark); at != std::string::npos && on_com[i])
        words = words.substr(0, at) + on_com[i]->link() + words.substr(at + mark.size());
    }
    EXPECT_NE(run.err.find(words), std::string::npos) << "wanted: " << words << "\nmessages: " << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortAutoRefuses,
    ::testing::Values(
        Refusal{"TwoBoxes",
                {{"--binary", "0=1"}, {}, {"--binary", "0=0"}},
                {"2 boxes answer", "{0} (Com1:): a box answers", "{2} (Com3:): a box answers"}},
        Refusal{"OnlySilence",
                {{}, {"--misbehave", "silent"}, {"--reply", "hello\\r"}},
                {"no box answers", "{1} (Com2:): silent", "{2} (Com3:): answers, but not as a box"}},
        Refusal{"NoLikelyPort", {}, {"no likely port"}}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(PortAuto, NoOtherPortHearsAByteUnlessAutoIsAsked) {
  RunningBox used({"--binary", "0=1"});
  RunningBox bystander({"--binary", "0=1"});
  ASSERT_TRUE(used.ready() && bystander.ready()) << used.why_not_ready() << bystander.why_not_ready();
  // Two commands that have no reason to search: a read with its port given, and the plain list of
  // ports, which must name ports without writing to them.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"read", "B0", "--port", used.link()},
                                               std::vector<std::string>{"ports"}}) {
    const Ended run = read_with(args, {nullptr, &bystander});
    EXPECT_EQ(run.exit_code, 0) << run.describe();
  }
  // Shows that a transcript does record what a box hears; without this the empty one below would
  // prove nothing.
  EXPECT_NE(used.transcript(), "");
  EXPECT_EQ(bystander.transcript(), "");
}

}  // namespace
}  // namespace orphy::command_tests
