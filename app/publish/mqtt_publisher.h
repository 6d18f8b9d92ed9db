// The publisher thread: libmosquitto driven from a loop of its own, so that
// every call to it happens on this one thread. It takes rows from the queue
// in order, QoS 1, a bounded number in flight; a row counts as published when
// the broker acknowledges it. A connection that fails or drops is thrown
// away whole (with libmosquitto's own unsent messages) and a new one is
// tried with back-off; on it, meta and state go out again (a broker without
// persistence has forgotten them) and the rows resend from the first
// unacknowledged one.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/broker_url.h"
#include "app/publish/row_queue.h"
#include "app/publish/station_messages.h"

struct mosquitto;

namespace orphy::app::publish {

struct PublisherSettings {
  BrokerAddress address;
  std::string station;
  std::string ca_file;   // "": the system's CA store (mqtts only)
  std::string user;      // "": anonymous
  std::string password;  // never shown
};

struct StationTexts {
  std::string session;
  std::string meta;
  std::string recording_state;
  std::unique_ptr<StationMessages> rows;  // the publisher thread's once started
};

class MqttPublisher {
 public:
  using Report = std::function<void(const std::string& line)>;

  MqttPublisher(PublisherSettings settings, RowQueue& queue, Report report);
  ~MqttPublisher();
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  void start(StationTexts texts);
  // Once the queue has drained: `state` (retained), then a clean disconnect,
  // so the broker drops the last will. Gives up after `seconds`: the
  // connection is then cut without a goodbye and the broker shows the station
  // offline. True when the state reached the broker.
  bool finish(const std::string& state, double seconds);

 private:
  void run();
  bool open_client();
  void close_client(const std::string& why);
  void send_waiting_rows();
  void check_finish();
  std::string topic(const char* leaf) const;
  std::string address_text() const;

  static void on_connect(mosquitto* client, void* self, int rc);
  static void on_disconnect(mosquitto* client, void* self, int rc);
  static void on_publish(mosquitto* client, void* self, int mid);
  static void on_log(mosquitto* client, void* self, int level, const char* text);

  PublisherSettings settings_;
  RowQueue& queue_;
  Report report_;
  StationTexts texts_;
  std::thread thread_;

  std::mutex mutex_;  // guards the three below and done_
  std::condition_variable changed_;
  bool stopping_ = false;
  bool finishing_ = false;
  std::string finish_state_;
  bool done_ = false;

  // The publisher thread's own.
  mosquitto* client_ = nullptr;
  bool connected_ = false;
  bool lost_ = false;          // the current connection has failed
  bool ever_connected_ = false;
  bool was_cut_ = false;       // a connection dropped since the last one came up
  std::string reported_;       // the last trouble reported, not to repeat it
  std::string last_error_;     // libmosquitto's last error line, for the reports
  std::string refused_;        // the broker's CONNACK refusal
  double connect_started_ = 0;
  double next_attempt_ = 0;
  double retry_after_ = 0.5;
  double resume_at_ = 0;
  unsigned long cursor_ = 0;   // next queue position to send on this connection
  std::unordered_map<int, unsigned long> in_flight_;  // message id -> queue position
  int finish_mid_ = -1;
  bool finish_acknowledged_ = false;
  QueuedRow row_;
  std::string message_;
  std::string rows_topic_;
};

}  // namespace orphy::app::publish
