// The class's link to the broker (libmosquitto): a persistent session
// (clean_session off, a fixed client id) subscribed at QoS 1 to every
// station's meta, rows and state, so that rows sent while this program was
// briefly away are delivered when it comes back. Reconnects by itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "app/class/broker_address.h"

struct mosquitto;
struct mosquitto_message;

namespace orphy::classroom {

struct BrokerLogin {
  std::string client_id;
  std::string ca_file;   // mqtts: the CA that signed the broker's certificate; "": the system's
  std::string user;      // "": none
  std::string password;
};

class BrokerSubscriber {
public:
  // Called on the library's thread, one message at a time, in order.
  using OnMessage = std::function<void(std::string_view topic, std::string_view payload)>;

  BrokerSubscriber(BrokerAddress address, BrokerLogin login, OnMessage on_message);
  ~BrokerSubscriber();
  BrokerSubscriber(const BrokerSubscriber&) = delete;
  BrokerSubscriber& operator=(const BrokerSubscriber&) = delete;

  // Starts connecting; returns what went wrong with the settings, or "".
  // A broker that cannot be reached yet is tried again until stop().
  std::string start();
  void stop();

  bool connected() const { return connected_.load(); }
  // Why the last connection failed or ended, "" while connected.
  std::string last_problem() const;

private:
  static void on_connect(mosquitto*, void* self, int code);
  static void on_disconnect(mosquitto*, void* self, int code);
  static void on_message(mosquitto*, void* self, const ::mosquitto_message* message);
  static void on_log(mosquitto*, void* self, int level, const char* text);

  BrokerAddress address_;
  BrokerLogin login_;
  OnMessage handler_;
  mosquitto* client_ = nullptr;
  bool looping_ = false;
  std::atomic<bool> connected_{false};
  mutable std::mutex problem_mutex_;
  std::string problem_;
  // The first connection's outcome, so that start() can name a refused
  // certificate even when the handshake ends on the library's thread.
  std::condition_variable first_outcome_;
  bool first_outcome_known_ = false;
  bool certificate_refused_ = false;
};

}  // namespace orphy::classroom
