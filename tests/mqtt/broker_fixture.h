// A real Mosquitto broker for the tests: its own folder and config, a free
// port on loopback, no persistence, stopped by the destructor (so also when
// a test fails). The TLS kind makes a CA, a server certificate for
// 127.0.0.1 and localhost, a second CA that signed nothing, and a password
// file with one user.
#pragma once

#include <sys/types.h>

#include <string>

namespace orphy::mqtt_tests {

enum class BrokerKind { plain, tls };

class TestBroker {
 public:
  explicit TestBroker(BrokerKind kind = BrokerKind::plain);
  ~TestBroker();
  TestBroker(const TestBroker&) = delete;
  TestBroker& operator=(const TestBroker&) = delete;

  bool ready() const { return problem_.empty(); }
  const std::string& why_not_ready() const { return problem_; }
  int port() const { return port_; }
  const std::string& folder() const { return folder_; }
  // "mqtt://127.0.0.1:PORT/prefix" (mqtts:// for the TLS kind).
  std::string url(const std::string& prefix) const;

  // Stops the broker (SIGTERM, then SIGKILL after 5 s); start() brings it
  // back on the same port with the same config. False when it did not come.
  void stop();
  bool start();
  bool running() const { return pid_ > 0; }
  std::string log() const;

  // The TLS kind's files and account.
  std::string ca_file() const { return folder_ + "/ca.crt"; }
  std::string other_ca_file() const { return folder_ + "/other-ca.crt"; }
  static constexpr const char* user = "bench";
  static constexpr const char* password = "s3cret-Lab-pass";

 private:
  BrokerKind kind_;
  std::string folder_;
  std::string problem_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool write_config();
};

// Runs a shell command line; its output goes to `log`. True on exit 0.
bool run_quietly(const std::string& command, const std::string& log);

}  // namespace orphy::mqtt_tests
