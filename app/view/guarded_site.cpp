/*
 * Brings a guarded web server up on one address and takes it down again. start() settles the
 * token, binds, lets the caller install its routes and only then launches the listener thread;
 * stop() ends that thread before freeing the server. server_ doubles as the running flag: a failed
 * bind clears it, so start() can be tried again.
 */
#include "app/view/guarded_site.h"

#include <httplib.h>

#include <chrono>

#include "app/view/access_token.h"
#include "app/view/guarded_server.h"
#include "app/view/server_threads.h"
#include "app/view/socket_calls.h"

namespace orphy::view {
namespace {

bool is_wildcard(const std::string& host) { return host == "0.0.0.0" || host == "::"; }

}  // namespace

GuardedSite::GuardedSite(ListenAddress where) : where_(std::move(where)) {}

GuardedSite::~GuardedSite() { stop(); }

std::string GuardedSite::start(const Routes& routes, std::size_t body_limit) {
  if (server_) return "the view is already serving";
  const bool loopback = is_loopback(where_.host);
  try {
    // Made before the server, whose limits take a copy; a failure here leaves server_ null.
    if (!loopback) token_ = make_access_token();
  } catch (const std::exception& e) {
    return e.what();
  }

  server_ = std::make_unique<GuardedServer>(
      ConnectionLimits{std::chrono::seconds(request_seconds_limit), std::chrono::seconds(request_seconds_limit), token_});
  const int nice_value = server_nice_value();
  server_->new_task_queue = [nice_value] {
    return new ServerThreads(server_threads, nice_value, open_connections_limit);
  };
  server_->set_payload_max_length(body_limit);
  server_->set_socket_options(set_listening_options);

  if (where_.port == 0) {
    port_ = server_->bind_to_any_port(where_.host);
    // Folds a failed bind into 0, the one value tested below for both ways of binding.
    if (port_ <= 0) port_ = 0;
  } else if (server_->bind_to_port(where_.host, where_.port)) {
    port_ = where_.port;
  }
  if (port_ != 0) server_->widen_backlog(static_cast<int>(open_connections_limit));
  if (port_ == 0) {
    server_.reset();
    return "cannot listen on " + url_host(where_.host) + ":" + std::to_string(where_.port) +
           " (address in use, or not an address of this machine)";
  }

  SiteGuard guard;
  guard.token = token_;
  if (loopback) {
    // A page of another site that renames itself to 127.0.0.1 (DNS
    // rebinding) still sends its own name as Host: it gets nothing.
    guard.hosts = HostRule{{"127.0.0.1", "localhost", "[::1]", url_host(where_.host)}, port_};
  }
  // Routes go in before the listener thread exists, so no request meets a half-filled server.
  routes(*server_, guard);

  const std::string shown_host = is_wildcard(where_.host) ? machine_name() : url_host(where_.host);
  url_ = "http://";
  url_.append(shown_host).append(":").append(std::to_string(port_)).append("/");
  if (!token_.empty()) url_.append(token_).append("/");
  // The listener starts the workers.
  listener_ = start_server_thread(nice_value, [server = server_.get()] { server->listen_after_bind(); });
  // stop() only reaches a server that runs: wait until it does.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return {};
}

void GuardedSite::stop() {
  if (!server_) return;
  // The listener thread uses a raw pointer to the server, so it must be joined before reset()
  // frees it.
  server_->stop();
  if (listener_.joinable()) listener_.join();
  server_.reset();
}

}  // namespace orphy::view
