// The stations' messages as the broker hands them over: the schema's own
// examples read whole, anything else refused with a reason.
#include <gtest/gtest.h>

#include "app/class/broker_address.h"
#include "app/class/station_messages.h"

namespace orphy::classroom {
namespace {

const std::string meta_text =
    R"({"schema":"orphy-station/1","station":"bench-07","session":"00ff12ab34cd56ef","start":"2026-12-15T10:20:01.000+01:00",)"
    R"("start_wall":1765790401.0,"interval_seconds":0.1,"ticks":600,"format":"csv",)"
    R"("columns":[{"name":"A0","unit":"V"},{"name":"B2","unit":""}],"decimals":3})";
const std::string row_text =
    R"({"session":"00ff12ab34cd56ef","row":12,"tick":12,"elapsed":1.2,"wall":1765790402.2,)"
    R"("time":"2026-12-15T10:20:02.200+01:00","values":[2.5098039215686274,null],"status":"B2: port lost"})";

TEST(StationMessages, TheSchemasExamplesReadWhole) {
  const auto meta = parse_meta(meta_text);
  ASSERT_TRUE(meta.message) << meta.error;
  EXPECT_EQ(meta.message->station, "bench-07");
  EXPECT_EQ(meta.message->columns.size(), 2u);
  EXPECT_EQ(meta.message->columns[1].unit, "");
  EXPECT_EQ(meta.message->decimals, 3);
  EXPECT_EQ(meta.message->ticks, 600u);

  const auto row = parse_row(row_text);
  ASSERT_TRUE(row.message) << row.error;
  EXPECT_EQ(row.message->row, 12u);
  EXPECT_EQ(row.message->values[0], 2.5098039215686274);  // the same double back
  EXPECT_FALSE(row.message->values[1]);
  EXPECT_EQ(row.message->time, "2026-12-15T10:20:02.200+01:00");

  const auto finished = parse_state(R"({"session":"00ff","state":"finished","rows":600,"skipped":2,"missing":1})");
  ASSERT_TRUE(finished.message) << finished.error;
  EXPECT_EQ(finished.message->activity, StationActivity::finished);
  EXPECT_EQ(finished.message->rows, 600u);
  const auto will = parse_state(R"({"state":"offline"})");
  ASSERT_TRUE(will.message) << will.error;
  EXPECT_EQ(will.message->activity, StationActivity::offline);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(StationMessages, RowsThatCouldForgeCellsOrBreakTheFileAreRefused) {
  const std::vector<std::pair<const char*, std::string>> cases{
      {"not JSON", "{\"session\":"},
      {"a list", "[1,2]"},
      {"no session", replaced(row_text, R"("session":"00ff12ab34cd56ef",)", "")},
      {"a session that is not hex", replaced(row_text, "00ff12ab34cd56ef", "../../etc")},
      {"a time with a separator", replaced(row_text, "10:20:02.200", "10:20:02,200")},
      {"a time with a line end", replaced(row_text, "10:20:02.200", "10:20\\n0,0,0")},
      {"a value that is text", replaced(row_text, "2.5098039215686274", "\"2.5\"")},
      {"a negative row", replaced(row_text, "\"row\":12", "\"row\":-1")},
      {"a fractional row", replaced(row_text, "\"row\":12", "\"row\":1.5")},
      {"too many values", replaced(row_text, "[2.5098039215686274,null]", "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]")},
      {"larger than a message may be", replaced(row_text, "B2: port lost", std::string(20000, 'x'))},
  };
  for (const auto& [what, payload] : cases) {
    const auto parsed = parse_row(payload);
    EXPECT_FALSE(parsed.message) << what;
    EXPECT_FALSE(parsed.error.empty()) << what;
  }
}

TEST(StationMessages, MetasThatDoNotDescribeAFileAreRefused) {
  const std::vector<std::pair<const char*, std::string>> cases{
      {"another schema", replaced(meta_text, "orphy-station/1", "orphy-station/2")},
      {"a station name with a slash", replaced(meta_text, "\"bench-07\"", "\"../bench\"")},
      {"an unknown format", replaced(meta_text, "\"csv\"", "\"xlsx\"")},
      {"no columns", replaced(meta_text, R"([{"name":"A0","unit":"V"},{"name":"B2","unit":""}])", "[]")},
      {"a column name with a line end", replaced(meta_text, "\"A0\"", "\"A0\\n\"")},
      {"an interval of zero", replaced(meta_text, "\"interval_seconds\":0.1", "\"interval_seconds\":0")},
  };
  for (const auto& [what, payload] : cases) EXPECT_FALSE(parse_meta(payload).message) << what;
  EXPECT_FALSE(parse_state(R"({"session":"00ff","state":"dancing"})").message);
  EXPECT_FALSE(parse_state(R"({"session":"00ff","state":"finished"})").message) << "finished without its counts";
}

TEST(StationTopics, OnlyMetaRowsAndStateOfOneStationUnderThePrefix) {
  struct Case {
    const char* topic;
    bool taken;
    const char* station;
  };
  const Case cases[] = {
      {"school/lab1/bench-07/rows", true, "bench-07"},
      {"school/lab1/b.1_x/meta", true, "b.1_x"},
      {"school/lab1/bench-07/state", true, "bench-07"},
      {"school/lab1/bench-07/other", false, ""},
      {"school/lab1/bench-07/rows/more", false, ""},
      {"school/lab12/bench-07/rows", false, ""},  // another prefix that starts alike
      {"school/lab1/../rows", false, ""},
      {"school/lab1/bench 7/rows", false, ""},
      {"school/lab1/rows", false, ""},
  };
  for (const Case& c : cases) {
    const auto split = split_topic("school/lab1", c.topic);
    EXPECT_EQ(split.has_value(), c.taken) << c.topic;
    if (split) {
      EXPECT_EQ(split->station, c.station) << c.topic;
    }
  }
}

TEST(BrokerAddresses, HostPortAndPrefixOrAReason) {
  struct Case {
    const char* url;
    bool taken;
    bool tls;
    const char* host;
    int port;
    const char* prefix;
  };
  const Case cases[] = {
      {"mqtt://broker.lab/physics", true, false, "broker.lab", 1883, "physics"},
      {"mqtts://broker.lab/school/lab1", true, true, "broker.lab", 8883, "school/lab1"},
      {"mqtt://127.0.0.1:18830/lab", true, false, "127.0.0.1", 18830, "lab"},
      {"mqtt://[::1]:1884/lab", true, false, "::1", 1884, "lab"},
      {"mqtt://broker.lab", false, false, "", 0, ""},
      {"mqtt://broker.lab/", false, false, "", 0, ""},
      {"mqtt://broker.lab/lab/#", false, false, "", 0, ""},
      {"mqtt://broker.lab/lab/+/x", false, false, "", 0, ""},
      {"mqtt://broker.lab/lab//x", false, false, "", 0, ""},
      {"mqtt://broker.lab:0/lab", false, false, "", 0, ""},
      {"mqtt://broker.lab:99999/lab", false, false, "", 0, ""},
      {"mqtt://broker.lab:/lab", false, false, "", 0, ""},
      {"mqtt://teacher:secret@broker.lab/lab", false, false, "", 0, ""},
      {"tcp://broker.lab/lab", false, false, "", 0, ""},
  };
  for (const Case& c : cases) {
    const ParsedBroker parsed = parse_broker_address(c.url);
    ASSERT_EQ(parsed.address.has_value(), c.taken) << c.url << ": " << parsed.error;
    if (!parsed.address) {
      EXPECT_FALSE(parsed.error.empty()) << c.url;
      continue;
    }
    EXPECT_EQ(parsed.address->tls, c.tls) << c.url;
    EXPECT_EQ(parsed.address->host, c.host) << c.url;
    EXPECT_EQ(parsed.address->port, c.port) << c.url;
    EXPECT_EQ(parsed.address->prefix, c.prefix) << c.url;
  }
}

}  // namespace
}  // namespace orphy::classroom
