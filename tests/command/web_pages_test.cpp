// The program's web pages as a user's browser meets them, from a client on
// this machine: `orphy record --view` serving its page and the rows it
// records from orphy-box, and `orphy lab` serving its page, acting only on
// a request that carries its secret. Ctrl-C ends either cleanly.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "tests/box/box_process.h"
#include "tests/command/orphy_process.h"
#include "tests/command/program_under_test.h"

namespace orphy::command_tests {
namespace {

using box_tests::RunningBox;
using Clock = std::chrono::steady_clock;

struct Address {
  int port = 0;
  std::string root;  // "/" or "/TOKEN/"
};

// Waits until the program prints "PREFIX: http://HOST:PORT/..." on standard
// error; under wine64 the program may take seconds to start.
std::optional<Address> printed_address(const OrphyProcess& process, const std::string& prefix, std::string& said) {
  // Group 1 is the line start, so the port is group 2 and the path group 3. Asking for the line
  // end keeps a half-arrived line, with its path cut short, from matching. The prefix goes into
  // the pattern as it is, so it must hold no regex characters.
  const std::regex line("(^|\n)" + prefix + ": http://127\\.0\\.0\\.1:([0-9]+)(/[^\\s]*)\r?\n");
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until) {
    // Each round replaces the whole text, so after the time limit the caller can show all that was
    // printed up to then.
    said = process.err_so_far();
    std::smatch found;
    if (std::regex_search(said, found, line)) return Address{std::stoi(found[2]), found[3]};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// The host is the one address printed_address accepts. Both limits are in seconds, so a server
// that stops answering fails a request instead of hanging the test.
httplib::Client client_of(const Address& address) {
  httplib::Client client("127.0.0.1", address.port);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  return client;
}

// A0 of each row in /rows' JSON, {..."rows":[[ELAPSED,A0],...],"lastWall"...};
// NaN for a failed reading (null).
std::vector<double> first_values(const std::string& json) {
  std::vector<double> values;
  const auto from = json.find("\"rows\":[");
  const auto to = json.find("],\"lastWall\"");
  // Text without both marks, in this order, gives no values, and the polling loop in the test
  // simply asks again.
  if (from == std::string::npos || to == std::string::npos || to < from) return values;
  // 8 is the length of "rows":[ and `to` is the bracket closing the outer array, so
  // [[0,2.5],[0.2,null]] leaves [0,2.5],[0.2,null]. An empty array leaves an empty string.
  const std::string rows = json.substr(from + 8, to - from - 8);
  const std::regex row("\\[[-0-9.e+]+,([-0-9.e+]+|null)\\]");
  // NaN keeps a failed reading in the count, and then fails the EXPECT_NEAR in the test, as no
  // ordered comparison with NaN holds.
  for (auto it = std::sregex_iterator(rows.begin(), rows.end(), row); it != std::sregex_iterator(); ++it)
    values.push_back((*it)[1] == "null" ? NAN : std::stod((*it)[1]));
  return values;
}

TEST(WebPages, RecordViewServesThePageAndTheRowsWhileItRecords) {
  RunningBox box({"--analog", "0=128"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("run.csv");
  // Ten minutes outlast the waits below, so it is the signal that ends the run.
  OrphyProcess process(launch_of(
      {"record", "--port", box.link(), "--channels", "A0", "--every", "0.2", "--for", "10m", "-o", csv, "--view"}));
  std::string said;
  const auto address = printed_address(process, "view", said);
  ASSERT_TRUE(address) << said;
  EXPECT_EQ(address->root, "/") << "loopback: no token";
  auto client = client_of(*address);

  const auto page = client.Get("/");
  ASSERT_TRUE(page) << httplib::to_string(page.error());
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<script src=\"view.js\""), std::string::npos) << page->body.substr(0, 400);
  const auto script = client.Get("/uPlot.iife.min.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_GT(script->body.size(), 10000u) << "the chart library is built in";

  const auto meta = client.Get("/meta");
  ASSERT_TRUE(meta);
  EXPECT_NE(meta->body.find("\"A0\""), std::string::npos) << meta->body;

  std::vector<double> values;
  // Each poll asks from row 0 and replaces the list, so rows are not counted twice. Five rows at
  // 0.2 s take about a second; 30 s leaves room for a slow machine.
  for (const auto until = Clock::now() + std::chrono::seconds(30); values.size() < 5 && Clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto rows = client.Get("/rows?from=0&max=100");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->status, 200) << rows->body;
    values = first_values(rows->body);
  }
  ASSERT_GE(values.size(), 5u);
  for (const double v : values) EXPECT_NEAR(v, 128 * 5.0 / 255, 1e-9);

  // Another site renaming itself to 127.0.0.1 still names itself in Host.
  const auto rebound = client.Get("/rows?from=0&max=1", {{"Host", "evil.example:" + std::to_string(address->port)}});
  ASSERT_TRUE(rebound);
  // The port in Host is the right one, so the foreign name alone must cause the refusal.
  EXPECT_NE(rebound->status, 200) << rebound->body;

  process.signal(SIGINT);
  const Ended run = process.wait(20);
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  EXPECT_NE(run.err.find("stopped by a signal"), std::string::npos) << run.err;
  const auto lines = lines_of(read_file(csv));
  // The 1 is the header. Rows recorded after the last poll may make the file longer, hence no
  // equality.
  EXPECT_GE(lines.size(), values.size() + 1) << "every row the page showed is in the file";
  EXPECT_FALSE(client.Get("/meta")) << "the view ends with the program";
}

TEST(WebPages, LabServesItsPageAndActsOnlyWithItsSecret) {
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  OrphyProcess process(launch_of({"lab"}));
  std::string said;
  const auto address = printed_address(process, "lab", said);
  ASSERT_TRUE(address) << said;
  auto client = client_of(*address);

  const auto page = client.Get("/");
  ASSERT_TRUE(page) << httplib::to_string(page.error());
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("lab.js"), std::string::npos) << page->body.substr(0, 400);

  // Both posts send this same body, so the header with the secret is the only difference between
  // the refused and the accepted one.
  const std::string set_b3 = "{\"port\":\"" + port_for_program(box.link()) + "\",\"output\":\"B3\",\"on\":true}";
  const auto refused = client.Post("/api/binary", set_b3, "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403) << refused->body;
  // Has to be checked before the accepted post, which does reach the box.
  EXPECT_EQ(box.transcript(), "") << "nothing reached the box";

  // The page reads the secret from the program, as a page of this server may.
  const auto state = client.Get("/api/state");
  ASSERT_TRUE(state);
  std::smatch secret;
  ASSERT_TRUE(std::regex_search(state->body, secret, std::regex("\"secret\":\"([0-9a-f]{32})\""))) << state->body;
  const auto done = client.Post("/api/binary", {{"X-Orphy-Secret", secret[1].str()}}, set_b3, "application/json");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200) << done->body;
  bool set = false;
  // The state is polled for about 2 s (200 rounds of 10 ms). B3 is the fourth digit, counting B0
  // from the left.
  for (int i = 0; i < 200 && !set; ++i) {
    set = box.state().find("bits=000100") != std::string::npos;
    if (!set) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(set) << box.state();

  process.signal(SIGINT);
  const Ended run = process.wait(20);
  EXPECT_EQ(run.exit_code, 0) << run.describe();
  EXPECT_NE(run.err.find("orphy lab: ending"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace orphy::command_tests
