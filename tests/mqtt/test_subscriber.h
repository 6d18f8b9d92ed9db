// A subscriber for the tests: libmosquitto in its own thread, every message
// kept with its topic and retain flag in arrival order. It reconnects and
// subscribes again on its own when the broker comes back, polling quickly
// so that it is back before the stations resume.
#pragma once

#include <mosquitto.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orphy::mqtt_tests {

struct Received {
  std::string topic;
  std::string payload;
  bool retained = false;
};

struct SubscriberTls {
  std::string ca_file;  // "" for a plain connection
  std::string user;
  std::string password;
};

class TestSubscriber {
 public:
  TestSubscriber(int port, const std::string& topic_filter, const SubscriberTls& tls = {});
  ~TestSubscriber();
  TestSubscriber(const TestSubscriber&) = delete;
  TestSubscriber& operator=(const TestSubscriber&) = delete;

  // Waits up to `seconds` for the subscription to be in place.
  bool wait_subscribed(double seconds = 5.0);
  std::vector<Received> messages() const;
  // Waits up to `seconds` until `done` holds for the messages so far.
  bool wait_until(const std::function<bool(const std::vector<Received>&)>& done, double seconds);

 private:
  static void on_connect(mosquitto* client, void* self, int rc);
  static void on_subscribe(mosquitto* client, void* self, int mid, int count, const int* granted);
  static void on_message(mosquitto* client, void* self, const mosquitto_message* message);

  void run();

  mosquitto* client_ = nullptr;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::string filter_;
  mutable std::mutex mutex_;
  std::vector<Received> received_;
  bool subscribed_ = false;
};

}  // namespace orphy::mqtt_tests
