#include "app/view/guarded_server.h"

#include <algorithm>
#include <cstring>

#include "app/view/server_threads.h"
#include "app/view/socket_calls.h"
#include "app/view/token_gate.h"

namespace orphy::view {
namespace {

using Clock = std::chrono::steady_clock;

// One connection's bytes under the request's deadline, its first bytes
// shown to the token gate on the way.
class DeadlineStream final : public httplib::Stream {
public:
  DeadlineStream(socket_t sock, const ConnectionLimits& limits, Clock::time_point accepted)
      : sock_(sock), limits_(limits), deadline_(accepted + limits.request_deadline) {}

  bool is_readable() const override {
    return offset_ < length_ || wait_for_socket(sock_, SocketReady::readable, left());
  }
  bool is_writable() const override { return wait_for_socket(sock_, SocketReady::writable, limits_.write_timeout); }

  ssize_t read(char* ptr, size_t size) override {
    if (offset_ == length_ && !fill()) return -1;
    const std::size_t n = std::min(size, length_ - offset_);
    std::memcpy(ptr, buffer_ + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return static_cast<ssize_t>(send_some(sock_, ptr, size));
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { peer_address(sock_, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { local_address(sock_, ip, port); }
  socket_t socket() const override { return sock_; }

  bool refused() const { return verdict_ == GateVerdict::refuse; }

private:
  std::chrono::milliseconds left() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
  }

  bool fill() {
    if (refused() || !wait_for_socket(sock_, SocketReady::readable, left())) return false;
    const long long got = receive_some(sock_, buffer_, sizeof buffer_);
    if (got <= 0) return false;
    offset_ = 0;
    length_ = static_cast<std::size_t>(got);
    if (verdict_ == GateVerdict::undecided) {
      start_.append(buffer_, std::min<std::size_t>(length_, 128));
      verdict_ = token_gate(start_, limits_.token);
    }
    return !refused();
  }

  socket_t sock_;
  const ConnectionLimits& limits_;
  Clock::time_point deadline_;
  char buffer_[4096];
  std::size_t offset_ = 0, length_ = 0;
  std::string start_;
  GateVerdict verdict_ = GateVerdict::undecided;
};

void send_whole(httplib::Stream& stream, std::string_view text) {
  while (!text.empty()) {
    const ssize_t sent = stream.write(text.data(), text.size());
    if (sent <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string plain_response(const char* status, const char* text) {
  return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(std::strlen(text)) + "\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\n\r\n" +
         text;
}

}  // namespace

void GuardedServer::widen_backlog(int backlog) { widen_listen_backlog(svr_sock_, backlog); }

bool GuardedServer::process_and_close_socket(socket_t sock) {
  bool served = false;
  if (this_connection().beyond_the_bound) {
    // On the listener's thread: never wait for this client.
    const std::string busy = plain_response("503 Service Unavailable", "too many connections; try again\n");
    send_without_waiting(sock, busy.data(), busy.size());
  } else {
    // Past its deadline, a connection still gets what it sent while it
    // waited for a thread: polls then only stop waiting.
    DeadlineStream stream(sock, limits_, this_connection().accepted);
    // One request per connection: a page that keeps its connection open
    // never holds one of the few threads between its polls.
    bool closed = false;
    served = process_request(stream, true, closed, nullptr);
    if (stream.refused())
      send_whole(stream, plain_response("403 Forbidden", "this view asks for the token of its printed address\n"));
  }
  // A body or the rest of a refused header may still wait unread.
  drop_waiting_input(sock);
  close_connection(sock);
  return served;
}

}  // namespace orphy::view
