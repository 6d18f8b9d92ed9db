// The publisher's parts without a broker: the address and station name
// rules, the JSON of each message, and the bounded queue between the
// recording thread and the publisher.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "app/broker_url.h"
#include "app/publish/row_queue.h"
#include "app/publish/station_messages.h"

namespace orphy::app::publish {
namespace {

using nlohmann::json;

struct UrlCase {
  const char* url;
  bool tls;
  const char* host;
  int port;
  const char* prefix;
};

TEST(BrokerUrl, ReadsHostPortAndPrefixWithTheSchemesDefaultPorts) {
  const UrlCase cases[] = {
      {"mqtt://teacher-pc/lab", false, "teacher-pc", 1883, "lab"},
      {"mqtts://broker.school.example/lab", true, "broker.school.example", 8883, "lab"},
      {"mqtt://127.0.0.1:18830/school/lab-2", false, "127.0.0.1", 18830, "school/lab-2"},
      {"mqtts://[::1]:9000/lab", true, "::1", 9000, "lab"},
      {"mqtt://[fe80::1]/a.b_c", false, "fe80::1", 1883, "a.b_c"},
  };
  for (const UrlCase& c : cases) {
    const ParsedBroker parsed = parse_broker_url(c.url);
    ASSERT_TRUE(parsed.address) << c.url << ": " << parsed.error;
    EXPECT_EQ(parsed.address->tls, c.tls) << c.url;
    EXPECT_EQ(parsed.address->host, c.host) << c.url;
    EXPECT_EQ(parsed.address->port, c.port) << c.url;
    EXPECT_EQ(parsed.address->prefix, c.prefix) << c.url;
  }
  EXPECT_EQ(broker_url_text(*parse_broker_url("mqtts://[::1]/lab").address), "mqtts://[::1]:8883/lab");
}

TEST(BrokerUrl, RefusesWhatASubscriberCouldNotFollowOrThatWouldCarryASecret) {
  const struct {
    const char* url;
    const char* said;  // a part of the reason
  } cases[] = {
      {"teacher-pc/lab", "mqtt://HOST"},
      {"http://teacher-pc/lab", "unknown scheme 'http'"},
      {"mqtt://teacher-pc", "prefix is missing"},
      {"mqtt:///lab", "host is missing"},
      {"mqtt://teacher-pc:0/lab", "1 .. 65535"},
      {"mqtt://teacher-pc:65536/lab", "1 .. 65535"},
      {"mqtt://teacher-pc:12ab/lab", "1 .. 65535"},
      {"mqtt://teacher-pc:/lab", "mqtt://HOST"},
      {"mqtt://teacher-pc/", "prefix"},
      {"mqtt://teacher-pc/lab/", "prefix"},
      {"mqtt://teacher-pc/lab//x", "prefix"},
      {"mqtt://teacher-pc/lab/#", "prefix"},
      {"mqtt://teacher-pc/+/x", "prefix"},
      {"mqtt://bench:hunter2@teacher-pc/lab", "no user or password in the address"},
      {"mqtt://teacher pc/lab", "host holds ' '"},
      {"mqtt://[::1/lab", "mqtt://HOST"},
  };
  for (const auto& c : cases) {
    const ParsedBroker parsed = parse_broker_url(c.url);
    EXPECT_FALSE(parsed.address) << c.url;
    EXPECT_NE(parsed.error.find(c.said), std::string::npos) << c.url << " -> " << parsed.error;
    EXPECT_EQ(parsed.error.find("hunter2"), std::string::npos) << "a password is never repeated";
  }
}

TEST(StationName, IsOneTopicLevelOfPlainCharacters) {
  for (const char* good : {"bench-07", "B_2", "pc.lab1", "x"}) EXPECT_TRUE(valid_station_name(good)) << good;
  for (const std::string bad : {"", "bench 07", "a/b", "a+b", "a#", "é", "tab\t"})
    EXPECT_FALSE(valid_station_name(bad)) << bad;
  EXPECT_FALSE(valid_station_name(std::string(65, 'a')));
  EXPECT_TRUE(valid_station_name(std::string(64, 'a')));
}

RecordingStart two_channels() {
  RecordingStart start;
  start.columns = {{"A0", "V"}, {"B2", ""}};
  start.interval_seconds = 0.1;
  start.ticks = 600;
  start.wall_seconds = 1765790401.0;
  return start;
}

TEST(StationMessages, MetaNamesTheColumnsIntervalAndStartAsTheFileDoes) {
  const json meta = json::parse(
      StationMessages(two_channels(), "bench-07", "00112233aabbccdd", ORPHY_FILE_CSV_SEMICOLON).meta());
  EXPECT_EQ(meta["schema"], "orphy-station/1");
  EXPECT_EQ(meta["station"], "bench-07");
  EXPECT_EQ(meta["session"], "00112233aabbccdd");
  EXPECT_EQ(meta["start_wall"], 1765790401.0);
  EXPECT_EQ(meta["interval_seconds"], 0.1);
  EXPECT_EQ(meta["ticks"], 600);
  EXPECT_EQ(meta["format"], "csv-semicolon");
  EXPECT_EQ(meta["decimals"], 1);
  EXPECT_EQ(meta["columns"], json::parse(R"([{"name":"A0","unit":"V"},{"name":"B2","unit":""}])"));
  EXPECT_EQ(meta["start"].get<std::string>().substr(0, 4), "2025");
  RecordingStart every_half = two_channels();
  every_half.interval_seconds = 0.5;
  EXPECT_EQ(json::parse(StationMessages(every_half, "s", "0", ORPHY_FILE_CSV).meta())["decimals"], 1);
  every_half.interval_seconds = 0.112;
  EXPECT_EQ(json::parse(StationMessages(every_half, "s", "0", ORPHY_FILE_CSV).meta())["decimals"], 3);
}

TEST(StationMessages, RowCarriesExactValuesNullForAnEmptyCellAndTheFilesStatusText) {
  const RecordingStart start = two_channels();
  const double values[] = {2.5098039215686274, 0};
  const orphy_status statuses[] = {ORPHY_OK, ORPHY_ERR_SILENT};
  Row row;
  row.tick = 14;
  row.elapsed_seconds = 14 * 0.1;  // 1.4000000000000001
  row.wall_seconds = 1765790402.4;
  row.values = values;
  row.statuses = statuses;
  row.skipped_before = 2;
  // The file's own line for the row, from the library's writer.
  RowText file(ORPHY_FILE_CSV, start);
  std::string line;
  file.row(line, row);
  std::string status;
  file.status(status, row);
  StationMessages messages(start, "bench-07", "00112233aabbccdd", ORPHY_FILE_CSV);
  std::string text = "left over from the previous row";
  messages.row(text, 12, row);
  const json message = json::parse(text);
  EXPECT_EQ(message["session"], "00112233aabbccdd");
  EXPECT_EQ(message["row"], 12);
  EXPECT_EQ(message["tick"], 14);
  EXPECT_NE(text.find("\"elapsed\":1.4,"), std::string::npos) << "as the file's elapsed cell: " << text;
  EXPECT_EQ(line.substr(0, 4), "1.4,") << line;
  EXPECT_EQ(line.substr(4, 30), message["time"].get<std::string>() + ",") << line;
  EXPECT_EQ(message["wall"], 1765790402.4);
  EXPECT_EQ(message["values"][0].get<double>(), 2.5098039215686274) << "the same double, read back";
  EXPECT_TRUE(message["values"][1].is_null());
  EXPECT_NE(status.find("2 ticks skipped"), std::string::npos) << status;
  EXPECT_EQ(message["status"], status);
}

TEST(StationMessages, TextsThatNeedEscapingStayValidJson) {
  RecordingStart start = two_channels();
  start.columns[1].unit = "\"quoted\\\tunit\x01";
  StationMessages messages(start, "s", "0000000000000000", ORPHY_FILE_CSV);
  const json meta = json::parse(messages.meta());
  EXPECT_EQ(meta["columns"][1]["unit"], "\"quoted\\\tunit\x01");
  const double values[] = {std::numeric_limits<double>::infinity(), 1e-300};
  const orphy_status statuses[] = {ORPHY_OK, ORPHY_OK};
  Row row;
  row.values = values;
  row.statuses = statuses;
  row.wall_seconds = start.wall_seconds;
  std::string text;
  messages.row(text, 0, row);
  const json message = json::parse(text);
  EXPECT_TRUE(message["values"][0].is_null()) << "JSON has no infinity";
  EXPECT_EQ(message["values"][1].get<double>(), 1e-300);
}

TEST(StationMessages, StatesAndSessionIds) {
  orphy_record_summary summary{};
  summary.samples = 600;
  summary.skipped = 2;
  summary.missing = 3;
  EXPECT_EQ(json::parse(finished_state("ab", summary)),
            json::parse(R"({"session":"ab","state":"finished","rows":600,"skipped":2,"missing":3})"));
  EXPECT_EQ(json::parse(recording_state("ab")), json::parse(R"({"session":"ab","state":"recording"})"));
  EXPECT_EQ(json::parse(offline_state()), json::parse(R"({"state":"offline"})"));
  const std::string a = new_session_id();
  const std::string b = new_session_id();
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
}

// A row of two cells whose values say its tick.
struct RowOf {
  double values[2];
  orphy_status statuses[2] = {ORPHY_OK, ORPHY_ERR_SILENT};
  Row row;
  explicit RowOf(unsigned long tick) : values{static_cast<double>(tick), -1} {
    row.tick = tick;
    row.elapsed_seconds = static_cast<double>(tick) / 10;
    row.values = values;
    row.statuses = statuses;
  }
};

TEST(RowQueue, AtTheBoundDropsTheNewestAndCountsIt) {
  RowQueue queue(3, 2);
  for (unsigned long tick = 0; tick < 5; ++tick) EXPECT_EQ(queue.push(RowOf(tick).row), tick < 3) << tick;
  QueueCounts counts = queue.counts();
  EXPECT_EQ(counts.rows, 5u);
  EXPECT_EQ(counts.dropped, 2u);
  EXPECT_EQ(counts.queued, 3u);
  // Room again once the oldest is acknowledged; the next row keeps its own
  // number, so the gap shows.
  queue.acknowledge(queue.first_waiting());
  EXPECT_TRUE(queue.push(RowOf(5).row));
  QueuedRow copy;
  ASSERT_TRUE(queue.copy(queue.end_position() - 1, copy));
  EXPECT_EQ(copy.number, 5u);
  EXPECT_EQ(copy.tick, 5u);
  counts = queue.counts();
  EXPECT_EQ(counts.acknowledged + counts.queued + counts.dropped, counts.rows);
}

TEST(RowQueue, KeepsTheCellsAndResendsFromTheFirstUnacknowledged) {
  RowQueue queue(8, 2);
  for (unsigned long tick = 0; tick < 6; ++tick) queue.push(RowOf(tick).row);
  QueuedRow copy;
  ASSERT_TRUE(queue.copy(2, copy));
  EXPECT_EQ(copy.number, 2u);
  EXPECT_EQ(copy.values, (std::vector<double>{2, -1}));
  EXPECT_EQ(copy.statuses, (std::vector<orphy_status>{ORPHY_OK, ORPHY_ERR_SILENT}));
  EXPECT_EQ(copy.view().elapsed_seconds, 0.2);
  // Acknowledged out of order: the resend starts at the first gap and the
  // row already acknowledged is not counted twice.
  queue.acknowledge(0);
  queue.acknowledge(2);
  queue.acknowledge(2);
  EXPECT_EQ(queue.first_waiting(), 1u);
  EXPECT_TRUE(queue.acknowledged(2));
  EXPECT_FALSE(queue.acknowledged(3));
  EXPECT_EQ(queue.counts().acknowledged, 2u);
  queue.acknowledge(1);
  EXPECT_EQ(queue.first_waiting(), 3u);
  EXPECT_FALSE(queue.copy(1, copy)) << "an acknowledged row has left the queue";
  EXPECT_FALSE(queue.copy(6, copy)) << "not queued yet";
}

TEST(RowQueue, WrapsAroundItsStorageManyTimesWithoutMixingRows) {
  RowQueue queue(4, 2);
  QueuedRow copy;
  for (unsigned long tick = 0; tick < 50; ++tick) {
    ASSERT_TRUE(queue.push(RowOf(tick).row));
    const unsigned long position = queue.first_waiting();
    ASSERT_TRUE(queue.copy(position, copy));
    if (tick % 3 != 0) continue;  // let a few wait
    while (queue.copy(queue.first_waiting(), copy)) {
      EXPECT_EQ(copy.values[0], static_cast<double>(copy.number));
      queue.acknowledge(queue.first_waiting());
    }
  }
  const QueueCounts counts = queue.counts();
  EXPECT_EQ(counts.dropped, 0u);
  EXPECT_EQ(counts.acknowledged + counts.queued, 50u);
}

// The recording thread pushes while the publisher copies and acknowledges:
// every row accepted comes out once, in order, with its own cells.
TEST(RowQueue, OneThreadPushesAnotherTakesEveryRowInOrder) {
  constexpr unsigned long rows = 20000;
  RowQueue queue(64, 2);
  std::atomic<bool> pushed{false};
  std::thread recording([&] {
    for (unsigned long tick = 0; tick < rows; ++tick) queue.push(RowOf(tick).row);
    pushed = true;
  });
  unsigned long taken = 0;
  long last = -1;
  QueuedRow copy;
  while (!pushed || queue.first_waiting() < queue.end_position()) {
    const unsigned long position = queue.first_waiting();
    if (!queue.copy(position, copy)) continue;
    ASSERT_GT(static_cast<long>(copy.number), last);
    ASSERT_EQ(copy.values[0], static_cast<double>(copy.number));
    last = static_cast<long>(copy.number);
    queue.acknowledge(position);
    ++taken;
  }
  recording.join();
  const QueueCounts counts = queue.counts();
  EXPECT_EQ(counts.rows, rows);
  EXPECT_EQ(counts.acknowledged, taken);
  EXPECT_EQ(counts.queued, 0u);
  EXPECT_EQ(counts.acknowledged + counts.dropped, rows);
}

}  // namespace
}  // namespace orphy::app::publish
