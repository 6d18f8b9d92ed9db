// `orphy record --publish` as a station runs it: orphy-box, the real
// command and a real Mosquitto on loopback, watched by a subscriber. The
// broker goes away in the middle, never comes, fills the queue, wants TLS
// and a password; the station's file stays the record of truth throughout.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/box/box_process.h"
#include "tests/command/orphy_process.h"
#include "tests/mqtt/broker_fixture.h"
#include "tests/mqtt/test_subscriber.h"

namespace orphy::command_tests {
namespace {

using box_tests::RunningBox;
using mqtt_tests::BrokerKind;
using mqtt_tests::Received;
using mqtt_tests::SubscriberTls;
using mqtt_tests::TestBroker;
using mqtt_tests::TestSubscriber;
using nlohmann::json;

// What one station published, by topic, in arrival order.
struct Station {
  std::vector<json> meta;
  std::vector<json> rows;
  std::vector<json> states;
};

Station station_of(const std::vector<Received>& messages, const std::string& root) {
  Station station;
  for (const Received& message : messages) {
    if (message.topic.rfind(root + "/", 0) != 0) continue;  // another station's
    json parsed = json::parse(message.payload, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << message.topic << ": not JSON: " << message.payload;
    if (message.topic == root + "/meta") station.meta.push_back(parsed);
    else if (message.topic == root + "/rows") station.rows.push_back(parsed);
    else if (message.topic == root + "/state") station.states.push_back(parsed);
    else ADD_FAILURE() << "a topic outside the station's: " << message.topic;
  }
  return station;
}

// The row numbers in the order they first arrived. A repeat (a resend after
// a cut) may only repeat a row already seen; a new row never goes back.
std::vector<unsigned long> first_arrivals(const std::vector<json>& rows) {
  std::vector<unsigned long> numbers;
  std::set<unsigned long> seen;
  for (const json& row : rows) {
    const unsigned long number = row["row"].get<unsigned long>();
    if (!seen.insert(number).second) continue;
    if (!numbers.empty()) {
      EXPECT_GT(number, numbers.back()) << "row " << number << " arrived after a later one";
    }
    numbers.push_back(number);
  }
  return numbers;
}

std::vector<unsigned long> count_up(long n) {
  std::vector<unsigned long> numbers(static_cast<std::size_t>(std::max(n, 0L)));
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = i;
  return numbers;
}

struct Counts {
  long published = -1;
  long queued = -1;
  long dropped = -1;
};

Counts counts_in(const std::string& err) {
  static const std::regex line(
      R"(rows published: (\d+), still queued: (\d+), not published \(queue full\): (\d+))");
  std::smatch found;
  Counts counts;
  if (std::regex_search(err, found, line))
    counts = {std::stol(found[1]), std::stol(found[2]), std::stol(found[3])};
  return counts;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The rows of a station's file (a loaded machine may skip a tick: the
// published rows follow the file, whatever it holds).
long file_rows(const std::string& csv) { return static_cast<long>(lines_of(read_file(csv)).size()) - 1; }

std::vector<std::string> record_args(const RunningBox& box, const std::string& csv, const std::string& channels,
                                     const std::string& every, int samples, std::vector<std::string> more) {
  std::vector<std::string> args{"record", "--port",    box.link(), "--channels", channels, "--every",
                                every,    "--samples", std::to_string(samples),  "-o",      csv};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Each published row holds the file's row of the same number: the same
// doubles, the same empty cells, the same time and status texts.
void expect_rows_match_file(const std::vector<json>& rows, const std::string& csv) {
  const std::vector<std::string> lines = lines_of(read_file(csv));
  ASSERT_FALSE(lines.empty());
  for (const json& row : rows) {
    const unsigned long number = row["row"].get<unsigned long>();
    ASSERT_LT(number + 1, lines.size()) << row.dump();
    const std::vector<std::string> cells = cells_of(lines[number + 1]);
    ASSERT_EQ(cells.size(), row["values"].size() + 3) << lines[number + 1];
    EXPECT_EQ(row["elapsed"].get<double>(), std::stod(cells[0])) << row.dump();
    EXPECT_EQ(row["time"], cells[1]);
    for (std::size_t i = 0; i < row["values"].size(); ++i) {
      const json& value = row["values"][i];
      if (value.is_null()) {
        EXPECT_EQ(cells[i + 2], "") << row.dump();
      } else {
        EXPECT_EQ(value.get<double>(), std::stod(cells[i + 2])) << row.dump() << " vs " << lines[number + 1];
      }
    }
    EXPECT_EQ(row["status"], cells.back()) << row.dump();
  }
}

TEST(Publish, EveryRowReachesTheBrokerAsTheFileHoldsItWithMetaAndState) {
  TestBroker broker;
  ASSERT_TRUE(broker.ready()) << broker.why_not_ready();
  TestSubscriber subscriber(broker.port(), "lab/#");
  ASSERT_TRUE(subscriber.wait_subscribed());
  // A1's answer is no number: its cells stay empty and the status says why.
  RunningBox box({"--analog", "0=128", "--analog", "1=oops"});
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("bench.csv");
  const Ended run = run_orphy(
      record_args(box, csv, "A0,A1", "0.4", 8, {"--publish", broker.url("lab"), "--station", "bench-07"}), 30);
  ASSERT_EQ(run.exit_code, 4) << "rows with missing readings: " << run.describe();
  const long rows = file_rows(csv);
  ASSERT_GE(rows, 6) << run.err;
  const Counts counts = counts_in(run.err);
  EXPECT_EQ(counts.published, rows) << run.err;
  EXPECT_EQ(counts.queued, 0);
  EXPECT_EQ(counts.dropped, 0);

  ASSERT_TRUE(subscriber.wait_until([&](const auto& m) { return m.size() >= static_cast<std::size_t>(rows) + 3; }, 5));
  const Station station = station_of(subscriber.messages(), "lab/bench-07");
  ASSERT_EQ(station.meta.size(), 1u);
  const json& meta = station.meta[0];
  const std::string session = meta["session"];
  EXPECT_EQ(meta["schema"], "orphy-station/1");
  EXPECT_EQ(meta["station"], "bench-07");
  EXPECT_EQ(meta["ticks"], 8);
  EXPECT_EQ(meta["interval_seconds"], 0.4);
  EXPECT_EQ(meta["format"], "csv");
  EXPECT_EQ(meta["decimals"], 1);
  EXPECT_EQ(meta["columns"], json::parse(R"([{"name":"A0","unit":"V"},{"name":"A1","unit":"V"}])"));
  EXPECT_NE(run.err.find("session " + session), std::string::npos) << run.err;

  ASSERT_EQ(station.rows.size(), static_cast<std::size_t>(rows));
  EXPECT_EQ(first_arrivals(station.rows), count_up(rows));
  for (const json& row : station.rows) {
    EXPECT_EQ(row["session"], session);
    EXPECT_EQ(row["values"][0], 2.5098039215686274);
    EXPECT_TRUE(row["values"][1].is_null());
    EXPECT_NE(row["status"].get<std::string>().find("A1"), std::string::npos) << row.dump();
  }
  expect_rows_match_file(station.rows, csv);
  ASSERT_EQ(station.states.size(), 2u);
  EXPECT_EQ(station.states[0], json({{"session", session}, {"state", "recording"}}));
  EXPECT_EQ(station.states[1], json({{"session", session},
                                     {"state", "finished"},
                                     {"rows", rows},
                                     {"skipped", 8 - rows},
                                     {"missing", 8}}))
      << "missing: the rows with an empty cell and the ticks skipped";

  // Whoever comes later finds meta and the final state kept by the broker.
  TestSubscriber late(broker.port(), "lab/#");
  ASSERT_TRUE(late.wait_until([](const auto& m) { return m.size() >= 2; }, 5));
  for (const Received& kept : late.messages()) {
    EXPECT_TRUE(kept.retained) << kept.topic;
    EXPECT_NE(kept.topic, "lab/bench-07/rows") << "rows are not retained";
  }
  EXPECT_EQ(station_of(late.messages(), "lab/bench-07").states.back()["state"], "finished");
}

TEST(Publish, BrokerAwayForTenSecondsLosesNoRowAndNeverSlowsTheFile) {
  TestBroker broker;
  ASSERT_TRUE(broker.ready()) << broker.why_not_ready();
  TestSubscriber subscriber(broker.port(), "lab/#");
  ASSERT_TRUE(subscriber.wait_subscribed());
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("bench.csv");
  // 13.5 s, each tick with room to spare even on a busy machine.
  constexpr int samples = 45;
  OrphyProcess station(launch_of(
      record_args(box, csv, "A0", "0.3", samples, {"--publish", broker.url("lab"), "--station", "bench-03"})));
  const auto rows_so_far = [&] { return station_of(subscriber.messages(), "lab/bench-03").rows.size(); };
  ASSERT_TRUE(subscriber.wait_until([&](const auto&) { return rows_so_far() >= 5; }, 10)) << station.err_so_far();
  broker.stop();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  ASSERT_TRUE(broker.start()) << broker.log();
  const Ended run = station.wait(30);
  ASSERT_EQ(run.exit_code, 0) << run.describe();

  // The file: every tick in place, nothing missing. A publisher that held
  // up the recording through the 10 s would skip tens of ticks; a loaded
  // machine may skip one or two, counted and said in the next row.
  std::smatch said;
  ASSERT_TRUE(std::regex_search(run.err, said, std::regex(R"(ticks skipped: (\d+); rows with missing readings: 0)")))
      << run.err;
  const long skipped = std::stol(said[1]);
  EXPECT_LE(skipped, 2) << run.err;
  const long rows = file_rows(csv);
  EXPECT_EQ(rows + skipped, samples) << run.err;
  const std::vector<std::string> lines = lines_of(read_file(csv));
  unsigned long tick = 0;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> cells = cells_of(lines[k]);
    tick += skipped_in(cells.back());
    EXPECT_NEAR(std::stod(cells[0]), 0.3 * static_cast<double>(tick++), 1e-9) << lines[k];
  }

  // The broker's side: every row once at least, new ones always in order.
  const Counts counts = counts_in(run.err);
  EXPECT_EQ(counts.published, rows) << run.err;
  EXPECT_EQ(counts.queued, 0);
  EXPECT_EQ(counts.dropped, 0);
  EXPECT_EQ(occurrences(run.err, "lost the broker"), 1u) << run.err;
  EXPECT_NE(run.err.find("rows waiting go out now"), std::string::npos) << run.err;
  ASSERT_TRUE(subscriber.wait_until(
      [&](const auto& m) { return station_of(m, "lab/bench-03").states.size() >= 3; }, 5));
  const Station published = station_of(subscriber.messages(), "lab/bench-03");
  EXPECT_EQ(first_arrivals(published.rows), count_up(rows));
  expect_rows_match_file(published.rows, csv);
  EXPECT_EQ(published.states.back()["state"], "finished");
  // Sent again on the new connection: the restarted broker had forgotten it.
  EXPECT_EQ(published.meta.size(), 2u);
}

TEST(Publish, RowsQueueWhileNoBrokerAnswersUpToTheBoundThenTheNewestAreCounted) {
  TestBroker broker;
  ASSERT_TRUE(broker.ready()) << broker.why_not_ready();
  broker.stop();
  TestSubscriber subscriber(broker.port(), "lab/#");
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("bench.csv");
  constexpr int samples = 30;  // 4.5 s
  Launch launch = launch_of(
      record_args(box, csv, "A0", "0.15", samples, {"--publish", broker.url("lab"), "--station", "bench-11"}));
  launch.environment = {"ORPHY_PUBLISH_QUEUE_ROWS=5"};
  OrphyProcess station(launch);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  ASSERT_TRUE(broker.start());
  ASSERT_TRUE(subscriber.wait_subscribed());
  const Ended run = station.wait(30);
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  EXPECT_EQ(occurrences(run.err, "cannot reach the broker"), 1u) << "said once, not at every retry: " << run.err;
  const long rows = file_rows(csv);
  ASSERT_GE(rows, 20) << run.err;

  const Counts counts = counts_in(run.err);
  EXPECT_EQ(counts.queued, 0) << run.err;
  EXPECT_GT(counts.dropped, 0) << run.err;
  EXPECT_EQ(counts.published + counts.queued + counts.dropped, rows) << run.err;
  EXPECT_NE(run.err.find("(the queue holds 5 rows)"), std::string::npos) << run.err;
  ASSERT_TRUE(subscriber.wait_until(
      [&](const auto& m) { return station_of(m, "lab/bench-11").states.size() >= 2; }, 5));
  const Station published = station_of(subscriber.messages(), "lab/bench-11");
  const std::vector<unsigned long> numbers = first_arrivals(published.rows);
  ASSERT_EQ(numbers.size(), static_cast<std::size_t>(counts.published));
  // The first five waited; the rows that found the queue full left a gap
  // that the row numbers show; the rest came as taken.
  for (unsigned long k = 0; k < 5; ++k) EXPECT_EQ(numbers[k], k);
  EXPECT_EQ(static_cast<long>(numbers.back()), rows - 1);
  EXPECT_GT(numbers[5], 5u);
  expect_rows_match_file(published.rows, csv);
}

TEST(Publish, BrokerThatNeverAnswersCostsTheRecordingNothingAndEndsOnTime) {
  TestBroker broker;
  ASSERT_TRUE(broker.ready()) << broker.why_not_ready();
  broker.stop();
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("bench.csv");
  const Ended run = run_orphy(record_args(box, csv, "A0", "0.15", 10,
                                          {"--publish", broker.url("lab"), "--station", "b", "--publish-wait", "0.5"}),
                              10);
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  const Counts counts = counts_in(run.err);
  EXPECT_EQ(counts.published, 0);
  EXPECT_EQ(counts.queued, file_rows(csv));
  EXPECT_EQ(counts.dropped, 0);
  EXPECT_NE(run.err.find("the broker did not get the end of the recording"), std::string::npos) << run.err;
}

TEST(Publish, CtrlCEndsAContinuousRecordingWithEveryRowPublishedAndTheStateFinished) {
  TestBroker broker;
  ASSERT_TRUE(broker.ready()) << broker.why_not_ready();
  TestSubscriber subscriber(broker.port(), "lab/#");
  ASSERT_TRUE(subscriber.wait_subscribed());
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  const std::string csv = folder.file("night.csv");
  OrphyProcess station(launch_of({"record", "--port", box.link(), "--channels", "A0", "--every", "0.15",
                                  "--continuous", "-o", csv, "--publish", broker.url("lab"), "--station", "n"}));
  ASSERT_TRUE(subscriber.wait_until([](const auto& m) { return station_of(m, "lab/n").rows.size() >= 5; }, 10));
  station.signal(SIGINT);
  const Ended run = station.wait(10);
  ASSERT_EQ(run.exit_code, 0) << run.describe();
  const long rows = file_rows(csv);
  EXPECT_EQ(counts_in(run.err).published, rows) << run.err;
  ASSERT_TRUE(subscriber.wait_until([](const auto& m) { return station_of(m, "lab/n").states.size() >= 2; }, 5));
  const Station published = station_of(subscriber.messages(), "lab/n");
  EXPECT_EQ(published.meta[0]["ticks"], 0) << "runs until stopped";
  EXPECT_EQ(published.states.back()["state"], "finished");
  EXPECT_EQ(published.states.back()["rows"], rows);
  EXPECT_EQ(first_arrivals(published.rows), count_up(rows));
}

TEST(Publish, StationThatVanishesIsShownOfflineByItsLastWill) {
  TestBroker broker;
  ASSERT_TRUE(broker.ready()) << broker.why_not_ready();
  TestSubscriber subscriber(broker.port(), "lab/#");
  ASSERT_TRUE(subscriber.wait_subscribed());
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  TempFolder folder;
  OrphyProcess station(launch_of(record_args(box, folder.file("b.csv"), "A0", "0.15", 100,
                                             {"--publish", broker.url("lab"), "--station", "bench-09"})));
  ASSERT_TRUE(subscriber.wait_until(
      [](const auto& m) { return station_of(m, "lab/bench-09").rows.size() >= 3; }, 10));
  station.signal(SIGKILL);
  ASSERT_TRUE(subscriber.wait_until(
      [](const auto& m) {
        const Station s = station_of(m, "lab/bench-09");
        return !s.states.empty() && s.states.back() == json({{"state", "offline"}});
      },
      5));
}

// The TLS broker: its CA, a user and a password (from a file or the
// environment). The password is never shown, and never on a command line.
TEST(Publish, OverTlsWithTheRightCaAndPasswordElseRefusedAndSaidWhy) {
  TestBroker broker(BrokerKind::tls);
  ASSERT_TRUE(broker.ready()) << broker.why_not_ready();
  TempFolder folder;
  const std::string right = folder.file("right-password");
  const std::string wrong = folder.file("wrong-password");
  std::ofstream(right) << TestBroker::password << "\n";
  std::ofstream(wrong) << "not-" << TestBroker::password << "\n";
  chmod(right.c_str(), 0600);
  TestSubscriber subscriber(broker.port(), "lab/#", SubscriberTls{broker.ca_file(), TestBroker::user, TestBroker::password});
  ASSERT_TRUE(subscriber.wait_subscribed()) << broker.log();
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();

  const struct {
    const char* name;
    std::string ca;
    std::vector<std::string> password;  // options
    std::vector<std::string> environment;
    long published;
    const char* said;  // "" when it publishes
  } cases[] = {
      {"tls-file", broker.ca_file(), {"--publish-password-file", right}, {}, 4, ""},
      {"tls-env", broker.ca_file(), {}, {std::string("ORPHY_PUBLISH_PASSWORD=") + TestBroker::password}, 4, ""},
      {"tls-other-ca", broker.other_ca_file(), {"--publish-password-file", right}, {}, 0, "certificate verify failed"},
      {"tls-wrong-password", broker.ca_file(), {"--publish-password-file", wrong}, {}, 0, "not authorised"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> more{"--publish",    broker.url("lab"), "--station",   c.name, "--publish-ca",
                                  c.ca,           "--publish-user",  TestBroker::user,     "--publish-wait", "1"};
    more.insert(more.end(), c.password.begin(), c.password.end());
    Launch launch = launch_of(record_args(box, folder.file(std::string(c.name) + ".csv"), "A0", "0.15", 4, more));
    launch.environment = c.environment;
    OrphyProcess station(launch);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string command_line = read_file("/proc/" + std::to_string(station.pid()) + "/cmdline");
    EXPECT_NE(command_line.find("--publish-user"), std::string::npos) << "read while it ran";
    EXPECT_EQ(command_line.find(TestBroker::password), std::string::npos);
    const Ended run = station.wait(20);
    ASSERT_EQ(run.exit_code, 0) << run.describe();
    EXPECT_EQ(counts_in(run.err).published, c.published) << run.err;
    EXPECT_EQ(run.err.find(TestBroker::password), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find(TestBroker::password), std::string::npos);
    if (*c.said) {
      EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
      EXPECT_EQ(occurrences(run.err, "cannot reach the broker"), 1u) << run.err;
    } else {
      const std::string root = std::string("lab/") + c.name;
      EXPECT_TRUE(subscriber.wait_until([&](const auto& m) { return station_of(m, root).rows.size() >= 4; }, 5));
    }
  }
}

// Refused before the port is opened: the box is asked nothing.
TEST(Publish, BadPublishingOptionsAreRefusedBeforeTheBoxIsAsked) {
  TempFolder folder;
  const std::string password = folder.file("password");
  std::ofstream(password) << "hunter2\n";
  const std::string empty = folder.file("empty");
  std::ofstream(empty) << "\n";
  const struct {
    std::vector<std::string> options;
    const char* said;
  } cases[] = {
      {{"--publish", "ftp://teacher-pc/lab"}, "unknown scheme 'ftp'"},
      {{"--publish", "mqtt://teacher-pc"}, "prefix is missing"},
      {{"--publish", "mqtt://teacher-pc/lab/#"}, "topic prefix"},
      {{"--publish", "mqtt://u:hunter2@teacher-pc/lab"}, "no user or password in the address"},
      {{"--publish", "mqtt://teacher-pc/lab", "--station", "bench 7"}, "--station: letters, digits"},
      {{"--publish", "mqtts://teacher-pc/lab", "--publish-ca", "/nonexistent/ca.crt"}, "cannot read /nonexistent/ca.crt"},
      {{"--publish", "mqtts://teacher-pc/lab", "--publish-ca", password}, "holds no certificate"},
      {{"--publish", "mqtt://teacher-pc/lab", "--publish-ca", password}, "--publish-ca is for mqtts://"},
      {{"--publish", "mqtts://teacher-pc/lab", "--publish-user", "u", "--publish-password-file", "/nonexistent/pw"},
       "--publish-password-file: cannot read /nonexistent/pw"},
      {{"--publish", "mqtts://teacher-pc/lab", "--publish-user", "u", "--publish-password-file", empty},
       "holds no password"},
      {{"--publish", "mqtts://teacher-pc/lab", "--publish-password-file", password}, "a password needs --publish-user"},
      {{"--publish", "mqtt://teacher-pc/lab", "--publish-user", "u", "--publish-password-file", password},
       "only over mqtts://"},
      {{"--publish", "mqtt://teacher-pc/lab", "--publish-wait", "soon"}, "--publish-wait"},
      {{"--station", "bench-1"}, "--station requires --publish"},
      {{"--publish", "mqtts://teacher-pc/lab", "--publish-password", "hunter2"}, "--publish-password"},
  };
  RunningBox box;
  ASSERT_TRUE(box.ready()) << box.why_not_ready();
  for (const auto& c : cases) {
    const Ended run = run_orphy(record_args(box, folder.file("never.csv"), "A0", "0.5", 2, c.options));
    EXPECT_EQ(run.exit_code, 2) << run.describe();
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    // Only the option that does not exist repeats what was typed with it.
    if (c.options.back() != "hunter2") {
      EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(box.transcript(), "") << "nothing was sent to the box";
}

}  // namespace
}  // namespace orphy::command_tests
