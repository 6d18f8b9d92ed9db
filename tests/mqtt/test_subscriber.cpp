/*
 * Collects MQTT messages on a thread of its own. That thread drives mosquitto_loop, which calls
 * the callbacks: on_connect subscribes, on_subscribe sets the flag and on_message appends to the
 * list. Test threads poll the flag and copies of the list, both guarded by mutex_. The destructor
 * ends the loop through the atomic stopping_.
 */
#include "tests/mqtt/test_subscriber.h"

#include <chrono>
#include <thread>

namespace orphy::mqtt_tests {
namespace {
struct LibraryInit {
  LibraryInit() { mosquitto_lib_init(); }
};
}  // namespace

TestSubscriber::TestSubscriber(int port, const std::string& topic_filter, const SubscriberTls& tls)
    : filter_(topic_filter) {
  // A function-local static is initialized once even if several threads get here together, so the
  // library is set up before the first mosquitto_new.
  static LibraryInit init;
  // Without an id the library makes one up, which requires the clean session asked for here. The
  // last argument comes back to the callbacks as self.
  client_ = mosquitto_new(nullptr, true, this);
  if (!client_) return;
  mosquitto_connect_callback_set(client_, on_connect);
  mosquitto_subscribe_callback_set(client_, on_subscribe);
  mosquitto_message_callback_set(client_, on_message);
  if (!tls.ca_file.empty()) {
    mosquitto_tls_set(client_, tls.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
    mosquitto_tls_opts_set(client_, 1, nullptr, nullptr);
  }
  if (!tls.user.empty()) mosquitto_username_pw_set(client_, tls.user.c_str(), tls.password.c_str());
  port_ = port;
  // Started last, since run() uses the client, its callbacks and port_ at once. If the client
  // could not be made, no thread exists, and the destructor returns before the join.
  thread_ = std::thread([this] { run(); });
}

// Its own loop: back within 0.1 s of the broker, before any station resumes.
void TestSubscriber::run() {
  bool connected = mosquitto_connect(client_, "127.0.0.1", port_, 5) == MOSQ_ERR_SUCCESS;
  while (!stopping_) {
    // The 50 ms limit lets the loop notice stopping_ soon. A failed connect or loop falls through
    // to a short pause and a reconnect.
    if (connected && mosquitto_loop(client_, 50, 1) == MOSQ_ERR_SUCCESS) continue;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    connected = mosquitto_reconnect(client_) == MOSQ_ERR_SUCCESS;
  }
}

TestSubscriber::~TestSubscriber() {
  if (!client_) return;
  stopping_ = true;
  // The thread must have ended before the client is destroyed, as run() uses it until its last
  // turn.
  thread_.join();
  mosquitto_disconnect(client_);
  mosquitto_destroy(client_);
}

void TestSubscriber::on_connect(mosquitto* client, void* self, int rc) {
  // A subscriber that lost the broker counts as subscribed only once more.
  if (rc == 0) {
    std::lock_guard lock(static_cast<TestSubscriber*>(self)->mutex_);
    static_cast<TestSubscriber*>(self)->subscribed_ = false;
  }
  // A clean session keeps no subscription across connections, so each successful connect asks
  // again. The flag is cleared first, and the broker's answer sets it.
  if (rc == 0) mosquitto_subscribe(client, nullptr, static_cast<TestSubscriber*>(self)->filter_.c_str(), 1);
}

void TestSubscriber::on_subscribe(mosquitto*, void* self, int, int, const int*) {
  auto* subscriber = static_cast<TestSubscriber*>(self);
  std::lock_guard lock(subscriber->mutex_);
  subscriber->subscribed_ = true;
}

void TestSubscriber::on_message(mosquitto*, void* self, const mosquitto_message* message) {
  auto* subscriber = static_cast<TestSubscriber*>(self);
  // The library frees the message after the callback, so topic and payload are copied. The payload
  // has a length and no terminator, so it may hold zero bytes.
  Received received{message->topic,
                    std::string(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen)),
                    message->retain};
  std::lock_guard lock(subscriber->mutex_);
  subscriber->received_.push_back(std::move(received));
}

bool TestSubscriber::wait_subscribed(double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      // Locked in a block of its own, so the mutex is free during the sleep and on_subscribe can
      // set the flag.
      std::lock_guard lock(mutex_);
      if (subscribed_) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::vector<Received> TestSubscriber::messages() const {
  std::lock_guard lock(mutex_);
  return received_;
}

bool TestSubscriber::wait_until(const std::function<bool(const std::vector<Received>&)>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // The condition gets a copy and runs without the lock, so a slow one does not hold up
    // on_message. It is tested before the clock, so it runs at least once even with a limit of 0
    // s.
    if (done(messages())) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace orphy::mqtt_tests
