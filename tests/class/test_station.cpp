// A station for the class tests until `orphy record --publish` can stand in:
// it makes rows on a schedule, writes its own file through the recording
// file writer of `orphy record`, and publishes meta, rows and state as a
// station does (QoS 1, the offline last will, queued while the broker is away).
//
//   class-test-station --port P --prefix lab --station bench-01 --rows 50 --every-ms 20 --file out.csv [--format tsv]
//
// SIGTERM ends it as a finished recording; SIGKILL leaves its last will.
#include <mosquitto.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/row_text.h"
#include "app/view/view_json.h"

namespace {

using orphy::view::append_json_number;
using orphy::view::json_string;

std::atomic<bool> ending{false};
std::atomic<int> delivered{0};

double now_wall() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void append_time(std::string& out, double wall_seconds) {
  char text[ORPHY_WALL_TIME_SIZE] = {};
  orphy_format_wall_time(wall_seconds, text, sizeof text);
  out += text;
}

std::string session_id() {
  unsigned long long bits = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  bits ^= static_cast<unsigned long long>(getpid()) << 40;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", bits);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 1883;
  std::string prefix = "lab", station = "bench", file_path, format_name = "csv";
  unsigned long rows = 0;
  int every_ms = 100;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--port") port = std::atoi(value.c_str());
    else if (option == "--prefix") prefix = value;
    else if (option == "--station") station = value;
    else if (option == "--rows") rows = std::strtoul(value.c_str(), nullptr, 10);
    else if (option == "--every-ms") every_ms = std::atoi(value.c_str());
    else if (option == "--file") file_path = value;
    else if (option == "--format") format_name = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", option.c_str());
      return 2;
    }
  }
  orphy_file_format format;
  if (orphy_parse_file_format(format_name.c_str(), &format) != ORPHY_OK || file_path.empty()) {
    std::fprintf(stderr, "--file and a known --format are needed\n");
    return 2;
  }
  std::signal(SIGTERM, [](int) { ending = true; });
  std::signal(SIGINT, [](int) { ending = true; });

  mosquitto_lib_init();
  mosquitto* client = mosquitto_new(("station-" + station).c_str(), false, nullptr);  // a session kept: unacknowledged rows are sent again
  const std::string topic = prefix + "/" + station + "/";
  const std::string will = "{\"state\":\"offline\"}";
  mosquitto_will_set(client, (topic + "state").c_str(), static_cast<int>(will.size()), will.data(), 1, true);
  mosquitto_reconnect_delay_set(client, 1, 1, false);
  mosquitto_publish_callback_set(client, [](mosquitto*, void*, int) { ++delivered; });
  mosquitto_connect_async(client, "127.0.0.1", port, 10);
  mosquitto_loop_start(client);
  int published = 0;
  auto publish = [&](const std::string& kind, const std::string& payload, bool retain) {
    mosquitto_publish(client, nullptr, (topic + kind).c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain);
    ++published;
  };

  const std::vector<orphy::app::Column> columns{{"A0", "V"}, {"A1", "V"}, {"B2", ""}};
  orphy::app::RecordingStart start;
  start.columns = columns;
  start.interval_seconds = every_ms / 1000.0;
  start.ticks = rows;
  start.wall_seconds = now_wall();
  orphy::app::RowText text(format, start);
  int decimals = 0;
  while (decimals < 6 && std::fabs(std::round(start.interval_seconds * std::pow(10, decimals)) -
                                   start.interval_seconds * std::pow(10, decimals)) > 1e-9)
    ++decimals;
  FILE* file = std::fopen(file_path.c_str(), "wb");
  if (!file) return 3;
  std::string line;
  text.header(line);
  std::fputs(line.c_str(), file);

  const std::string session = session_id();
  std::string meta = "{\"schema\":\"orphy-station/1\",\"station\":" + json_string(station) + ",\"session\":\"" + session +
                     "\",\"start\":\"";
  append_time(meta, start.wall_seconds);
  meta += "\",\"start_wall\":";
  append_json_number(meta, start.wall_seconds);
  meta += ",\"interval_seconds\":";
  append_json_number(meta, start.interval_seconds);
  meta += ",\"ticks\":" + std::to_string(rows) + ",\"format\":\"" + format_name + "\",\"columns\":[";
  for (std::size_t c = 0; c < columns.size(); ++c)
    meta += std::string(c ? "," : "") + "{\"name\":" + json_string(columns[c].name) + ",\"unit\":" +
            json_string(columns[c].unit) + "}";
  meta += "],\"decimals\":" + std::to_string(decimals) + "}";
  publish("meta", meta, true);
  publish("state", "{\"session\":\"" + session + "\",\"state\":\"recording\"}", true);
  std::printf("station %s: ready\n", station.c_str());
  std::fflush(stdout);

  const auto begin = std::chrono::steady_clock::now();
  unsigned long taken = 0;
  std::vector<double> values(columns.size());
  std::vector<orphy_status> statuses(columns.size());
  for (unsigned long tick = 0; (rows == 0 || tick < rows) && !ending; ++tick) {
    std::this_thread::sleep_until(begin + std::chrono::milliseconds(every_ms) * tick);
    // A0 a slow wave, A1 a whole number of volts now and then, B2 a bit
    // that goes missing every seventh row.
    values = {2.5 + 2.0 * std::sin(static_cast<double>(tick) / 10.0), static_cast<double>(tick % 5), static_cast<double>(tick % 2)};
    statuses = {ORPHY_OK, ORPHY_OK, tick % 7 == 3 ? ORPHY_ERR_PORT_LOST : ORPHY_OK};
    orphy::app::Row row;
    row.tick = tick;
    row.elapsed_seconds = static_cast<double>(tick) * start.interval_seconds;
    row.wall_seconds = now_wall();
    row.values = values;
    row.statuses = statuses;
    text.row(line, row);
    std::fputs(line.c_str(), file);
    std::fflush(file);
    std::string status;
    text.status(status, row);
    std::string message = "{\"session\":\"" + session + "\",\"row\":" + std::to_string(tick) +
                          ",\"tick\":" + std::to_string(tick) + ",\"elapsed\":";
    append_json_number(message, row.elapsed_seconds);
    message += ",\"wall\":";
    append_json_number(message, row.wall_seconds);
    message += ",\"time\":\"";
    append_time(message, row.wall_seconds);
    message += "\",\"values\":[";
    for (std::size_t c = 0; c < values.size(); ++c) {
      if (c) message += ',';
      if (statuses[c] == ORPHY_OK) append_json_number(message, values[c]);
      else message += "null";
    }
    message += "],\"status\":" + json_string(status) + "}";
    publish("rows", message, false);
    ++taken;
  }
  std::fclose(file);
  publish("state", "{\"session\":\"" + session + "\",\"state\":\"finished\",\"rows\":" + std::to_string(taken) +
                       ",\"skipped\":0,\"missing\":0}", true);
  // Everything queued reaches the broker before a clean goodbye.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (delivered < published && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  mosquitto_disconnect(client);
  mosquitto_loop_stop(client, false);
  mosquitto_destroy(client);
  mosquitto_lib_cleanup();
  std::printf("station %s: %lu rows, %d of %d messages delivered\n", station.c_str(), taken, delivered.load(), published);
  return delivered >= published ? 0 : 1;
}
