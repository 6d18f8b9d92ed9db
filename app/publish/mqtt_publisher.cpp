/*
 * Moves queued rows to an MQTT broker from one thread and reports trouble and recovery as text
 * lines. Each pass of run() opens a client if there is none, drives it through mosquitto_loop,
 * then sends rows and looks for a finish request. The callbacks fire inside libmosquitto calls on
 * that same thread, so they leave their results in plain members that run() reads once the call
 * returns. Of the publisher's own fields, those for stopping and finishing cross threads and need
 * mutex_. start() comes before finish(), and rows must stop arriving by then, because the final
 * state waits for an empty queue.
 */
#include "app/publish/mqtt_publisher.h"

#include <mosquitto.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/publish/station_messages.h"

namespace orphy::app::publish {
namespace {

constexpr std::size_t rows_in_flight = 64;
constexpr int keepalive_seconds = 10;
constexpr double connect_timeout_seconds = 10;
constexpr double longest_retry_seconds = 2;
// After a cut, subscribers that lost the broker with us need a moment to
// subscribe again before the waiting rows pour in.
constexpr double pause_after_cut_seconds = 1;

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string error_text(int rc) {
  // MOSQ_ERR_ERRNO only says that errno holds the cause, so this has to run before another call
  // can overwrite errno.
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

struct LibraryInit {
  LibraryInit() { mosquitto_lib_init(); }
};

}  // namespace

MqttPublisher::MqttPublisher(PublisherSettings settings, RowQueue& queue, Report report)
    : settings_(std::move(settings)), queue_(queue), report_(std::move(report)) {
  // A function-local static runs the library's global init once, however many publishers are
  // built, and before the first mosquitto_new.
  static LibraryInit init;
}

MqttPublisher::~MqttPublisher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::string MqttPublisher::topic(const char* leaf) const {
  return settings_.address.prefix + "/" + settings_.station + "/" + leaf;
}

std::string MqttPublisher::address_text() const { return broker_url_text(settings_.address); }

void MqttPublisher::start(StationTexts texts) {
  // Stored before the thread exists, so the thread can read the texts without a lock.
  texts_ = std::move(texts);
  rows_topic_ = topic("rows");
  // Born with every signal blocked: SIGINT and SIGTERM stay with the
  // recording, whose handler ends it.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so the caller blocks everything just around the
  // creation and then takes its own mask back.
  pthread_sigmask(SIG_SETMASK, &all, &before);
  thread_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool MqttPublisher::finish(const std::string& state, double seconds) {
  std::unique_lock lock(mutex_);
  finishing_ = true;
  finish_state_ = state;
  // The wait releases mutex_, which run() needs on each pass. On a timeout done_ is still false;
  // stopping_ then ends the loop, which destroys the client without a DISCONNECT.
  changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; });
  const bool delivered = done_;
  stopping_ = true;
  lock.unlock();
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  return delivered;
}

bool MqttPublisher::open_client() {
  // A broker drops an existing client when another connects under the same id, so part of the
  // session id keeps two recordings of one station apart: session 1a2b3c4d5e6f7081 at station lab
  // gives orphy-lab-1a2b3c4d.
  const std::string id = "orphy-" + settings_.station + "-" + texts_.session.substr(0, 8);
  client_ = mosquitto_new(id.c_str(), true, this);
  if (!client_) return false;
  mosquitto_connect_callback_set(client_, on_connect);
  mosquitto_disconnect_callback_set(client_, on_disconnect);
  mosquitto_publish_callback_set(client_, on_publish);
  mosquitto_log_callback_set(client_, on_log);
  // The window is ours (rows_in_flight); libmosquitto holds back nothing.
  mosquitto_max_inflight_messages_set(client_, 0);
  // The will travels in the CONNECT packet, so it must be set before connecting. It is retained,
  // so a later subscriber also learns that the station is offline.
  const std::string offline = offline_state();
  const std::string state_topic = topic("state");
  mosquitto_will_set(client_, state_topic.c_str(), static_cast<int>(offline.size()), offline.data(), 1, true);
  if (!settings_.user.empty())
    mosquitto_username_pw_set(client_, settings_.user.c_str(),
                              settings_.password.empty() ? nullptr : settings_.password.c_str());
  if (settings_.address.tls) {
    if (settings_.ca_file.empty())
      mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    else
      mosquitto_tls_set(client_, settings_.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
    mosquitto_tls_opts_set(client_, 1 /* SSL_VERIFY_PEER */, nullptr, nullptr);
    mosquitto_tls_insecure_set(client_, false);
  }
  // State of one connection. A new client numbers its messages afresh, so ids left in in_flight_
  // could acknowledge the wrong rows; clearing finish_mid_ lets the final state be sent again.
  connected_ = false;
  lost_ = false;
  last_error_.clear();
  refused_.clear();
  in_flight_.clear();
  finish_mid_ = -1;
  connect_started_ = now_seconds();
  const int rc =
      mosquitto_connect_async(client_, settings_.address.host.c_str(), settings_.address.port, keepalive_seconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    close_client(error_text(rc));
    return false;
  }
  return true;
}

// Without a DISCONNECT: the broker then publishes the last will.
void MqttPublisher::close_client(const std::string& why) {
  if (client_) mosquitto_destroy(client_);
  client_ = nullptr;
  const bool was_connected = connected_;
  connected_ = false;
  in_flight_.clear();
  if (was_connected) was_cut_ = true;
  // The most specific cause wins: the broker's refusal, then the library's last error line, then
  // the caller's general text.
  std::string reason = !refused_.empty() ? refused_ : !last_error_.empty() ? last_error_ : why;
  const std::string line = was_connected
                               ? "publish: lost the broker at " + address_text() + " (" + reason +
                                     "); rows queue until it is back"
                               : "publish: cannot reach the broker at " + address_text() + " (" + reason +
                                     "); rows queue and go out when it answers";
  // A lost connection is always reported, but a failed attempt only when its reason differs from
  // the last one, so a long outage does not repeat the same line.
  if (was_connected || reason != reported_) report_(line);
  reported_ = reason;
  next_attempt_ = now_seconds() + retry_after_;
  // From 0.5 the waits run 0.5, 1, 2, 2 and so on; on_connect sets the delay back to 0.5.
  retry_after_ = std::min(retry_after_ * 2, longest_retry_seconds);
}

void MqttPublisher::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (stopping_) break;
      if (!client_) {
        const double wait = next_attempt_ - now_seconds();
        if (wait > 0) {
          // The wait gives up the lock and ends early on a notify, so stopping does not have to
          // sit out the back-off.
          changed_.wait_for(lock, std::chrono::duration<double>(std::min(wait, 0.1)));
          continue;
        }
      }
    }
    if (!client_ && !open_client()) continue;
    const int rc = mosquitto_loop(client_, 20, 1);
    if (rc != MOSQ_ERR_SUCCESS || lost_) {
      // The error text is built before close_client destroys the client, while errno still belongs
      // to the failed loop call.
      close_client(rc != MOSQ_ERR_SUCCESS ? error_text(rc) : "connection closed");
      continue;
    }
    if (!connected_) {
      // connected_ turns true only on an accepted CONNACK, so this limit also covers a host that
      // takes the connection but never answers as a broker.
      if (now_seconds() - connect_started_ > connect_timeout_seconds) close_client("no answer");
      continue;
    }
    send_waiting_rows();
    check_finish();
  }
  if (client_) mosquitto_destroy(client_);
  client_ = nullptr;
}

void MqttPublisher::send_waiting_rows() {
  if (now_seconds() < resume_at_) return;
  const unsigned long end = queue_.end_position();
  while (cursor_ < end && in_flight_.size() < rows_in_flight) {
    const unsigned long position = cursor_++;
    // Acknowledgements can arrive out of order. If 5 is open and 6 was acknowledged before a cut,
    // the resend starts at 5 and skips 6.
    if (queue_.acknowledged(position) || !queue_.copy(position, row_)) continue;
    texts_.rows->row(message_, row_.number, row_.view());
    int mid = 0;
    const int rc = mosquitto_publish(client_, &mid, rows_topic_.c_str(), static_cast<int>(message_.size()),
                                     message_.data(), 1, false);
    if (rc != MOSQ_ERR_SUCCESS) {
      // The cursor has already passed this row, but it is not lost: it stays unacknowledged in the
      // queue, and on_connect moves the cursor back to it.
      lost_ = true;
      return;
    }
    // Recording the id after the publish is early enough, as its acknowledgement is only read in a
    // later mosquitto_loop on this thread.
    in_flight_.emplace(mid, position);
  }
}

void MqttPublisher::check_finish() {
  std::string state;
  {
    std::lock_guard lock(mutex_);
    if (!finishing_ || done_) return;
    state = finish_state_;
  }
  if (finish_acknowledged_) {
    // Reached only after the final state was acknowledged. mutex_ is not held during these network
    // calls, so finish() can still time out meanwhile.
    mosquitto_disconnect(client_);
    // Sends the DISCONNECT; the answer is the socket's close.
    for (int i = 0; i < 10 && mosquitto_loop(client_, 10, 1) == MOSQ_ERR_SUCCESS; ++i) {
    }
    mosquitto_destroy(client_);
    client_ = nullptr;
    connected_ = false;
    std::lock_guard lock(mutex_);
    done_ = true;
    stopping_ = true;
    changed_.notify_all();
    return;
  }
  if (finish_mid_ >= 0) return;
  const QueueCounts counts = queue_.counts();
  // Rows in flight count as queued too, so the final state goes out only after the broker has
  // acknowledged the last row.
  if (counts.queued > 0) return;
  const int rc = mosquitto_publish(client_, &finish_mid_, topic("state").c_str(), static_cast<int>(state.size()),
                                   state.data(), 1, true);
  if (rc != MOSQ_ERR_SUCCESS) {
    finish_mid_ = -1;
    lost_ = true;
  }
}

void MqttPublisher::on_connect(mosquitto* client, void* self, int rc) {
  auto* publisher = static_cast<MqttPublisher*>(self);
  if (rc != 0) {
    publisher->refused_ = std::string("refused: ") + mosquitto_connack_string(rc);
    publisher->lost_ = true;
    return;
  }
  publisher->connected_ = true;
  publisher->retry_after_ = 0.5;
  const StationTexts& texts = publisher->texts_;
  // Sent from the callback, before run() can reach send_waiting_rows, so meta and state precede
  // the rows. The retained recording state also replaces an offline left by the last will.
  mosquitto_publish(client, nullptr, publisher->topic("meta").c_str(), static_cast<int>(texts.meta.size()),
                    texts.meta.data(), 1, true);
  mosquitto_publish(client, nullptr, publisher->topic("state").c_str(),
                    static_cast<int>(texts.recording_state.size()), texts.recording_state.data(), 1, true);
  publisher->cursor_ = publisher->queue_.first_waiting();
  const QueueCounts counts = publisher->queue_.counts();
  if (!publisher->ever_connected_ && publisher->reported_.empty())
    publisher->report_("publish: connected to " + publisher->address_text());
  else
    publisher->report_("publish: connected to " + publisher->address_text() + "; " + std::to_string(counts.queued) +
                       " rows waiting go out now");
  // was_cut_ survives failed attempts in between, so the pause applies however long the outage
  // was; 0 means no pause.
  publisher->resume_at_ = publisher->was_cut_ ? now_seconds() + pause_after_cut_seconds : 0;
  publisher->was_cut_ = false;
  publisher->ever_connected_ = true;
  publisher->reported_.clear();
}

void MqttPublisher::on_disconnect(mosquitto*, void* self, int rc) {
  auto* publisher = static_cast<MqttPublisher*>(self);
  if (rc != 0) publisher->lost_ = true;
}

void MqttPublisher::on_publish(mosquitto*, void* self, int mid) {
  auto* publisher = static_cast<MqttPublisher*>(self);
  if (mid == publisher->finish_mid_) {
    publisher->finish_acknowledged_ = true;
    return;
  }
  const auto found = publisher->in_flight_.find(mid);
  // The ids of meta and the recording state are not in the map, so their acknowledgements end
  // here.
  if (found == publisher->in_flight_.end()) return;
  publisher->queue_.acknowledge(found->second);
  publisher->in_flight_.erase(found);
}

void MqttPublisher::on_log(mosquitto*, void* self, int level, const char* text) {
  if (level & MOSQ_LOG_ERR) static_cast<MqttPublisher*>(self)->last_error_ = text;
}

}  // namespace orphy::app::publish
