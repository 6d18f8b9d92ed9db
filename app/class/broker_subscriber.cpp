/*
 * Keeps a subscription to the stations' topics alive through libmosquitto, whose own thread makes
 * the connection and runs the callbacks. start() sets the client up and then starts that thread;
 * stop() ends it. The callbacks pass payloads to the handler and leave the link's state in
 * connected_ and, under problem_mutex_, in problem_ and the first outcome. For TLS, start() waits
 * on that first outcome, so that a refused certificate is returned as an error instead of being
 * retried.
 */
#include "app/class/broker_subscriber.h"

#include <mosquitto.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace orphy::classroom {
namespace {

constexpr int keepalive_seconds = 10;
// How long start() waits for a TLS handshake to end on the library's thread.
constexpr auto handshake_wait = std::chrono::seconds(5);

void library_once() {
  // The library is to be initialised once per process, however many subscribers are made.
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

BrokerSubscriber::BrokerSubscriber(BrokerAddress address, BrokerLogin login, OnMessage on_message)
    : address_(std::move(address)), login_(std::move(login)), handler_(std::move(on_message)) {}

BrokerSubscriber::~BrokerSubscriber() {
  // The thread has to end before the client is destroyed, since its callbacks use both the client
  // and this object.
  stop();
  if (client_) mosquitto_destroy(client_);
}

std::string BrokerSubscriber::last_problem() const {
  std::lock_guard lock(problem_mutex_);
  return problem_;
}

std::string BrokerSubscriber::start() {
  library_once();
  // false keeps the session on the broker between connections, which works only with a client id
  // that stays the same. The last argument comes back as self_pointer in each callback.
  client_ = mosquitto_new(login_.client_id.c_str(), false, this);
  if (!client_) return "cannot make a broker client (client id refused, or out of memory)";
  mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(client_, &BrokerSubscriber::on_connect);
  mosquitto_disconnect_callback_set(client_, &BrokerSubscriber::on_disconnect);
  mosquitto_message_callback_set(client_, &BrokerSubscriber::on_message);
  mosquitto_log_callback_set(client_, &BrokerSubscriber::on_log);
  // Every second: a broker without persistence forgets this session when it
  // restarts, and rows sent before we subscribe again would pass us by.
  mosquitto_reconnect_delay_set(client_, 1, 1, false);
  if (address_.tls) {
    // The broker's certificate is checked against the CA and its name.
    const int tls = mosquitto_tls_set(client_, login_.ca_file.empty() ? nullptr : login_.ca_file.c_str(),
                                      login_.ca_file.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
    if (tls != MOSQ_ERR_SUCCESS) return std::string("TLS: ") + mosquitto_strerror(tls);
    // 1 demands a valid certificate from the broker, and the false below keeps the host name check
    // on.
    mosquitto_tls_opts_set(client_, 1, nullptr, nullptr);
    mosquitto_tls_insecure_set(client_, false);
  }
  if (!login_.user.empty()) {
    const int login = mosquitto_username_pw_set(client_, login_.user.c_str(),
                                                login_.password.empty() ? nullptr : login_.password.c_str());
    if (login != MOSQ_ERR_SUCCESS) return std::string("user: ") + mosquitto_strerror(login);
  }
  const std::string certificate_refused =
      "broker " + address_.host + ": its certificate was not accepted (not signed by --broker-ca, or not for this host name)";
  const int connect = mosquitto_connect_async(client_, address_.host.c_str(), address_.port, keepalive_seconds);
  if (connect == MOSQ_ERR_TLS) return certificate_refused;
  // MOSQ_ERR_ERRNO is a system error such as a refused connection. It is let through, and the
  // thread started below keeps trying; other errors end the start.
  if (connect != MOSQ_ERR_SUCCESS && connect != MOSQ_ERR_ERRNO) {
    return std::string("broker ") + address_.host + ": " + mosquitto_strerror(connect);
  }
  if (connect == MOSQ_ERR_ERRNO) {
    // Written before the thread starts, so a later on_connect clears it and is not overwritten by
    // it.
    std::lock_guard lock(problem_mutex_);
    problem_ = "not reachable yet";
  }
  const int loop = mosquitto_loop_start(client_);
  if (loop != MOSQ_ERR_SUCCESS) return std::string("broker thread: ") + mosquitto_strerror(loop);
  looping_ = true;
  if (address_.tls && connect == MOSQ_ERR_SUCCESS) {
    // A loaded machine may finish the handshake only on the library's
    // thread: a refused certificate must still end the start, not become
    // an endless retry.
    std::unique_lock lock(problem_mutex_);
    // The condition is tested before waiting, so an outcome that came first is not missed. If the
    // time runs out, start() returns "" and the library goes on trying.
    first_outcome_.wait_for(lock, handshake_wait, [this] { return first_outcome_known_; });
    if (certificate_refused_) {
      // stop() waits for the library's thread, whose callbacks take this mutex; keeping it locked
      // here could block both for good.
      lock.unlock();
      stop();
      return certificate_refused;
    }
  }
  return {};
}

void BrokerSubscriber::stop() {
  // Covers a start() that failed before the thread ran, and a second call, such as the
  // destructor's after an explicit stop().
  if (!looping_) return;
  mosquitto_disconnect(client_);
  mosquitto_loop_stop(client_, true);
  looping_ = false;
  connected_ = false;
}

void BrokerSubscriber::on_connect(mosquitto* client, void* self_pointer, int code) {
  auto* self = static_cast<BrokerSubscriber*>(self_pointer);
  // The broker answered but refused, for example over a bad login. This ends the wait in start()
  // without failing it: the reason shows only in last_problem().
  if (code != 0) {
    std::lock_guard lock(self->problem_mutex_);
    self->problem_ = mosquitto_connack_string(code);
    self->first_outcome_known_ = true;
    self->first_outcome_.notify_all();
    return;
  }
  // '+' stands for one level, the station: prefix "lab" gives "lab/+/meta", which matches
  // "lab/bench1/meta". Subscribing on each connect restores the subscriptions on a broker that
  // lost the session.
  const std::string meta = self->address_.prefix + "/+/meta";
  const std::string rows = self->address_.prefix + "/+/rows";
  const std::string state = self->address_.prefix + "/+/state";
  char* topics[] = {const_cast<char*>(meta.c_str()), const_cast<char*>(rows.c_str()),
                    const_cast<char*>(state.c_str())};
  mosquitto_subscribe_multiple(client, nullptr, 3, topics, 1, 0, nullptr);
  {
    std::lock_guard lock(self->problem_mutex_);
    self->problem_.clear();
    self->first_outcome_known_ = true;
  }
  // Set after the old reason is cleared, so whoever sees connected() true and then asks
  // last_problem() does not get the reason from before this connection.
  self->connected_ = true;
  self->first_outcome_.notify_all();
}

void BrokerSubscriber::on_disconnect(mosquitto*, void* self_pointer, int code) {
  auto* self = static_cast<BrokerSubscriber*>(self_pointer);
  self->connected_ = false;
  std::lock_guard lock(self->problem_mutex_);
  // Code 0 means the disconnect was asked for, as stop() does.
  self->problem_ = code == 0 ? "disconnected" : "connection lost";
  if (!self->first_outcome_known_) {
    self->first_outcome_known_ = true;
    self->first_outcome_.notify_all();
  }
}

// A handshake that fails on the library's thread reaches no callback but
// this one: the OpenSSL error it logs.
void BrokerSubscriber::on_log(mosquitto*, void* self_pointer, int level, const char* text) {
  if (!(level & MOSQ_LOG_ERR) || !text || !std::strstr(text, "OpenSSL Error")) return;
  auto* self = static_cast<BrokerSubscriber*>(self_pointer);
  std::lock_guard lock(self->problem_mutex_);
  // Only the first outcome counts. A certificate error after that is left to the reconnecting and
  // does not set certificate_refused_.
  if (self->first_outcome_known_) return;
  self->first_outcome_known_ = true;
  // Other OpenSSL errors also end the wait, but leave this false, so start() returns "" and the
  // retries go on.
  self->certificate_refused_ = std::strstr(text, "certificate verify failed") != nullptr;
  self->first_outcome_.notify_all();
}

void BrokerSubscriber::on_message(mosquitto*, void* self_pointer, const mosquitto_message* message) {
  auto* self = static_cast<BrokerSubscriber*>(self_pointer);
  if (!message->topic || message->payloadlen < 0) return;
  // Both views point into the library's message, which is freed after this callback returns; a
  // handler that keeps the text must copy it.
  self->handler_(message->topic,
                 std::string_view(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen)));
}

}  // namespace orphy::classroom
