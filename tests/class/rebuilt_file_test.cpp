// A station's file rebuilt from its messages against the file `orphy
// record` writes for the same rows: the same bytes, in each format.
#include <gtest/gtest.h>

#include <cmath>

#include "app/class/rebuilt_file.h"
#include "app/row_text.h"
#include "app/view/view_json.h"

namespace orphy::classroom {
namespace {

// The rows a station's file would hold, and the messages it would send.
struct Recording {
  std::string own_file;
  std::string meta_message;
  std::vector<std::string> row_messages;
};

Recording record(const std::string& format_name, double interval) {
  orphy_file_format format = ORPHY_FILE_CSV;
  EXPECT_EQ(orphy_parse_file_format(format_name.c_str(), &format), ORPHY_OK);
  const std::vector<app::Column> columns{{"A0", "V"}, {"A3", "V"}, {"B2", ""}};
  app::RecordingStart start{columns, interval, 0, 1765790401.0};
  app::RowText writer(format, start);
  Recording out;
  std::string line;
  writer.header(line);
  out.own_file = line;
  out.meta_message = R"({"schema":"orphy-station/1","station":"b1","session":"0a","start":"2026-12-15T10:20:01.000+01:00",)"
                     R"("start_wall":1765790401.0,"interval_seconds":)" + std::to_string(interval) +
                     R"(,"ticks":0,"format":")" + format_name +
                     R"(","columns":[{"name":"A0","unit":"V"},{"name":"A3","unit":"V"},{"name":"B2","unit":""}],"decimals":)" +
                     "0}";  // the elapsed digits follow the interval
  // Values that test the number text: whole volts keep a point, a third
  // needs all its digits, a failed reading and skipped ticks fill the status
  // (with a comma that csv must quote), a count stays whole.
  const std::vector<std::vector<double>> values{{5.0, 1.0 / 3.0, 1}, {0.0196078431372549, 4.999, 0}, {2.5, -0.0, 1}};
  const std::vector<std::vector<orphy_status>> statuses{
      {ORPHY_OK, ORPHY_OK, ORPHY_OK}, {ORPHY_ERR_PORT_LOST, ORPHY_OK, ORPHY_ERR_PORT_LOST}, {ORPHY_OK, ORPHY_OK, ORPHY_OK}};
  const unsigned long ticks[] = {0, 1, 4};
  for (std::size_t i = 0; i < values.size(); ++i) {
    app::Row row;
    row.tick = ticks[i];
    row.elapsed_seconds = static_cast<double>(ticks[i]) * interval;
    row.wall_seconds = 1765790401.0 + row.elapsed_seconds + 0.0004;
    row.values = values[i];
    row.statuses = statuses[i];
    row.skipped_before = i == 2 ? 2 : 0;
    writer.row(line, row);
    out.own_file += line;

    std::string status;
    writer.status(status, row);
    std::string message = R"({"session":"0a","row":)" + std::to_string(i) + R"(,"tick":)" + std::to_string(ticks[i]) +
                          R"(,"elapsed":)";
    view::append_json_number(message, row.elapsed_seconds);
    message += R"(,"wall":)";
    view::append_json_number(message, row.wall_seconds);
    message += R"(,"time":")";
    char time[ORPHY_WALL_TIME_SIZE] = {};
    EXPECT_EQ(orphy_format_wall_time(row.wall_seconds, time, sizeof time), ORPHY_OK);
    message += time;
    message += R"(","values":[)";
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c) message += ',';
      if (statuses[i][c] == ORPHY_OK) view::append_json_number(message, values[i][c]);
      else message += "null";
    }
    message += R"(],"status":)" + view::json_string(status) + "}";
    out.row_messages.push_back(message);
  }
  return out;
}

TEST(RebuiltFile, TheSameBytesAsTheStationsOwnFileInEachFormat) {
  for (const char* format : {"csv", "tsv", "csv-semicolon"}) {
    for (const double interval : {0.1, 0.005, 2.0}) {
      const Recording recording = record(format, interval);
      const auto meta = parse_meta(recording.meta_message);
      ASSERT_TRUE(meta.message) << meta.error;
      RebuiltFile file(*meta.message);
      std::string rebuilt;
      file.header(rebuilt);
      for (const std::string& message : recording.row_messages) {
        const auto row = parse_row(message);
        ASSERT_TRUE(row.message) << row.error << "\n" << message;
        file.row(rebuilt, *row.message);
      }
      EXPECT_EQ(rebuilt, recording.own_file) << format << " every " << interval;
    }
  }
}

TEST(RebuiltFile, NamedAfterTheStationInItsFormat) {
  StationMeta meta;
  meta.station = "bench-07";
  meta.format = "tsv";
  EXPECT_EQ(RebuiltFile::file_name(meta), "bench-07.tsv");
  meta.format = "csv-semicolon";
  EXPECT_EQ(RebuiltFile::file_name(meta), "bench-07.csv");
}

}  // namespace
}  // namespace orphy::classroom
