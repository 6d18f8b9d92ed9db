// orphy-bench-publish: a subscriber that times each published row from the
// start of its sample's scan (the row's "wall") to its arrival, counts rows
// and duplicates per station, and ends when every station has finished (or
// after --seconds). One line of key=value figures on standard output.
//
//   orphy-bench-publish --port P --prefix bench --stations N --seconds S
#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Read from the system clock, not a steady one, because the result is compared with the "wall"
// time inside a message, and both must count from the same epoch.
double wall_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The number after "key": in a flat JSON text; -1 when absent.
double number_after(const char* text, std::size_t length, const char* key) {
  // A payload comes with a length and need not end in a null, so it is copied into a string before
  // strtod runs on it. The key includes its quotes and colon: in "row":17, parsing starts after
  // the colon and stops at the comma.
  const std::string body(text, length);
  const std::size_t at = body.find(key);
  if (at == std::string::npos) return -1;
  return std::strtod(body.c_str() + at + std::strlen(key), nullptr);
}

// Shared between mosquitto's network thread, which runs the callbacks, and main, which polls. The
// mutex guards everything but filter, which is set before that thread starts and only read
// afterwards.
struct Tally {
  std::mutex mutex;
  std::vector<double> latencies;
  std::map<std::string, std::set<long>> rows;  // station topic -> row numbers
  long duplicates = 0;
  std::set<std::string> finished;
  bool subscribed = false;
  std::string filter;
};

// Subscribing on connection, not once in main, renews the subscription after a reconnect, which a
// clean session needs. QoS 1 may deliver a message more than once, hence the duplicate count.
void on_connect(mosquitto* client, void* self, int rc) {
  if (rc == 0) mosquitto_subscribe(client, nullptr, static_cast<Tally*>(self)->filter.c_str(), 1);
}

void on_subscribe(mosquitto*, void* self, int, int, const int*) {
  auto* tally = static_cast<Tally*>(self);
  std::lock_guard lock(tally->mutex);
  tally->subscribed = true;
}

void on_message(mosquitto*, void* self, const mosquitto_message* message) {
  // Taken before the lock and the parsing, so that neither counts as latency.
  const double arrived = wall_now();
  auto* tally = static_cast<Tally*>(self);
  const std::string topic = message->topic;
  const auto* text = static_cast<const char*>(message->payload);
  const auto length = static_cast<std::size_t>(message->payloadlen);
  std::lock_guard lock(tally->mutex);
  if (topic.size() > 5 && topic.compare(topic.size() - 5, 5, "/rows") == 0) {
    const long row = static_cast<long>(number_after(text, length, "\"row\":"));
    // A row number already in this topic's set adds to duplicates and leaves no latency, so a
    // repeated delivery cannot stretch the figures.
    if (!tally->rows[topic].insert(row).second) {
      ++tally->duplicates;
      return;
    }
    tally->latencies.push_back(arrived - number_after(text, length, "\"wall\":"));
  } else if (topic.size() > 6 && topic.compare(topic.size() - 6, 6, "/state") == 0 &&
             std::string(text, length).find("\"finished\"") != std::string::npos) {
    // Held as a set of topics, so a station that announces its finish twice still counts once
    // toward --stations.
    tally->finished.insert(topic);
  }
}

double quantile(std::vector<double>& values, double q) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int port = 1883;
  std::string prefix = "bench";
  std::size_t stations = 1;
  double seconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--port") port = std::atoi(argv[i + 1]);
    else if (option == "--prefix") prefix = argv[i + 1];
    else if (option == "--stations") stations = static_cast<std::size_t>(std::atol(argv[i + 1]));
    else if (option == "--seconds") seconds = std::atof(argv[i + 1]);
  }
  mosquitto_lib_init();
  Tally tally;
  tally.filter = prefix + "/#";
  mosquitto* client = mosquitto_new(nullptr, true, &tally);
  mosquitto_connect_callback_set(client, on_connect);
  mosquitto_subscribe_callback_set(client, on_subscribe);
  mosquitto_message_callback_set(client, on_message);
  if (mosquitto_connect(client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) {
    std::fprintf(stderr, "orphy-bench-publish: no broker on port %d\n", port);
    return 1;
  }
  mosquitto_loop_start(client);
  // "subscribed" on standard error: the stations may start.
  for (int i = 0; i < 500; ++i) {
    {
      // The lock ends with this block, before the sleep, so on_subscribe can take it between
      // polls.
      std::lock_guard lock(tally.mutex);
      if (tally.subscribed) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fprintf(stderr, "subscribed\n");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(tally.mutex);
      if (tally.finished.size() >= stations) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  mosquitto_disconnect(client);
  mosquitto_loop_stop(client, true);
  mosquitto_destroy(client);
  std::lock_guard lock(tally.mutex);
  long rows = 0;
  for (const auto& [topic, numbers] : tally.rows) rows += static_cast<long>(numbers.size());
  std::vector<double> latencies = tally.latencies;
  std::printf("stations=%zu finished=%zu rows=%ld duplicates=%ld latency_median_ms=%.1f latency_p99_ms=%.1f "
              "latency_max_ms=%.1f\n",
              tally.rows.size(), tally.finished.size(), rows, tally.duplicates, quantile(latencies, 0.5) * 1000,
              quantile(latencies, 0.99) * 1000, quantile(latencies, 1.0) * 1000);
  return 0;
}
