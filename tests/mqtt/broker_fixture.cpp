/*
 * Runs mosquitto as a child process in a temporary folder. The constructor makes the folder, picks
 * a port, writes the config (with keys and certificates for TLS) and calls start(), which polls
 * the port until it accepts; a step that fails leaves its reason in problem_, which ready() reads.
 * start() and stop() share pid_, which is positive while there is a child to stop and reap. Folder
 * and port outlive a stop, so a restarted broker has the same address and files.
 */
#include "tests/mqtt/broker_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace orphy::mqtt_tests {
namespace {

using Steady = std::chrono::steady_clock;

// Binds to port 0, so that the kernel picks a free port, and reads the choice back with
// getsockname. The socket is closed again because the broker has to bind the port itself. Returns
// 0 on failure.
int free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// Shows just that something listens on the port: the connection is closed at once, with no MQTT or
// TLS exchange.
bool accepts_connections(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  return static_cast<bool>(file);
}

// A CA (key and certificate) under `name` in `folder`.
std::string make_ca(const std::string& folder, const std::string& name) {
  return "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=" + name +
         " -keyout '" + folder + "/" + name + ".key' -out '" + folder + "/" + name + ".crt'";
}

}  // namespace

// The parentheses make the redirection cover the whole command line, not just its last part.
// Output is appended, so several runs can share one log. The log path stands in single quotes and
// must not contain one.
bool run_quietly(const std::string& command, const std::string& log) {
  return std::system(("(" + command + ") >>'" + log + "' 2>&1").c_str()) == 0;
}

TestBroker::TestBroker(BrokerKind kind) : kind_(kind) {
  char pattern[] = "/tmp/orphy-broker-XXXXXX";
  if (!mkdtemp(pattern)) {
    problem_ = "no temporary folder";
    return;
  }
  folder_ = pattern;
  port_ = free_loopback_port();
  if (port_ == 0) {
    problem_ = "no free port on loopback";
    return;
  }
  if (!write_config()) return;
  if (!start() && problem_.empty()) problem_ = "mosquitto did not start: " + log();
}

TestBroker::~TestBroker() {
  // The broker has its log and config in the folder, so it must be gone before the folder is
  // removed.
  stop();
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::string TestBroker::url(const std::string& prefix) const {
  return std::string(kind_ == BrokerKind::tls ? "mqtts" : "mqtt") + "://127.0.0.1:" + std::to_string(port_) + "/" +
         prefix;
}

bool TestBroker::write_config() {
  std::ostringstream config;
  config << "listener " << port_ << " 127.0.0.1\n"
         << "persistence false\n"
         << "log_dest stderr\n"
         << "log_type error\nlog_type warning\nlog_type notice\n";
  // Started as root, mosquitto would become user mosquitto and lose its own
  // folder (0700) with the key and password files.
  if (geteuid() == 0) config << "user root\n";
  if (kind_ == BrokerKind::plain) {
    config << "allow_anonymous true\n";
  } else {
    const std::string setup_log = folder_ + "/setup.log";
    const std::string extensions = folder_ + "/server.ext";
    write_text(extensions, "subjectAltName=DNS:localhost,DNS:127.0.0.1,IP:127.0.0.1\n");
    // The order matters: the CA must exist before it can sign the server's request, and the
    // request before it can be signed. The chain stops at the first failure, so the end of the
    // setup log belongs to the command that failed.
    const bool made =
        run_quietly(make_ca(folder_, "ca"), setup_log) && run_quietly(make_ca(folder_, "other-ca"), setup_log) &&
        run_quietly("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost"
                    " -keyout '" + folder_ + "/server.key' -out '" + folder_ + "/server.csr'",
                    setup_log) &&
        run_quietly("openssl x509 -req -days 2 -in '" + folder_ + "/server.csr' -CA '" + folder_ + "/ca.crt' -CAkey '" +
                        folder_ + "/ca.key' -CAcreateserial -extfile '" + extensions + "' -out '" + folder_ +
                        "/server.crt'",
                    setup_log) &&
        run_quietly("mosquitto_passwd -c -b '" + folder_ + "/passwords' " + user + " '" + password + "'", setup_log);
    if (!made) {
      std::ifstream in(setup_log);
      problem_ = "cannot make the TLS files: " + std::string(std::istreambuf_iterator<char>(in), {});
      return false;
    }
    chmod((folder_ + "/passwords").c_str(), 0600);
    config << "cafile " << folder_ << "/ca.crt\n"
           << "certfile " << folder_ << "/server.crt\n"
           << "keyfile " << folder_ << "/server.key\n"
           << "allow_anonymous false\n"
           << "password_file " << folder_ << "/passwords\n";
  }
  if (!write_text(folder_ + "/mosquitto.conf", config.str())) {
    problem_ = "cannot write the broker's config";
    return false;
  }
  return true;
}

bool TestBroker::start() {
  // A broker that already runs counts as success; a second one could not bind the same port.
  if (pid_ > 0) return true;
  const std::string config = folder_ + "/mosquitto.conf";
  const std::string log_path = folder_ + "/mosquitto.log";
  const pid_t pid = fork();
  if (pid == 0) {
    // Opened for appending, so the output from before a restart stays in the log.
    const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    execlp("mosquitto", "mosquitto", "-c", config.c_str(), static_cast<char*>(nullptr));
    // Reached only if exec fails, for example when mosquitto is not on the PATH. The parent then
    // sees the exit in its polling loop and need not wait out the 10 s.
    _exit(127);
  }
  if (pid < 0) return false;
  pid_ = pid;
  const auto deadline = Steady::now() + std::chrono::seconds(10);
  while (Steady::now() < deadline) {
    if (accepts_connections(port_)) return true;
    int status = 0;
    // A broker that exits early is reaped here. Clearing pid_ keeps a later stop() from signalling
    // a process number that the system may have given to another process.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The child still runs but has not accepted a connection in 10 s, so it is ended rather than
  // left behind.
  stop();
  return false;
}

void TestBroker::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = Steady::now() + std::chrono::seconds(5);
  int status = 0;
  // With WNOHANG, 0 means the child is still running. Any other result ends the loop, and the
  // child has then been reaped.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Steady::now() > deadline) {
      kill(pid_, SIGKILL);
      // Waits without WNOHANG: SIGKILL cannot be caught, and the child stays a zombie until it is
      // reaped.
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

std::string TestBroker::log() const {
  // Read anew on each call, so it holds what the broker has written so far; a log that cannot be
  // opened gives an empty string.
  std::ifstream in(folder_ + "/mosquitto.log");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace orphy::mqtt_tests
