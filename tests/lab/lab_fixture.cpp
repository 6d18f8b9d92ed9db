/*
 * Sets up a lab server around a running orphy-box for one test, and supplies the requests and
 * waits the tests share. The constructor needs the box ready, fills the context, then starts the
 * service, which calls back to install the routes; a failure at either point throws, so no test
 * body runs on half a fixture. The waits poll every 10 ms and return false when time runs out.
 */
#include "tests/lab/lab_fixture.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace orphy::lab::testing {

LabFixture::LabFixture() {
  if (!box.ready()) throw std::runtime_error("orphy-box: " + box.why_not_ready());
  context->session = &session;
  context->secret = "5ec2e75ec2e75ec2e75ec2e75ec2e7aa";
  const std::string error = service.start(
      [this](httplib::Server& server, const view::SiteGuard& guard) {
        // The guard is handed over only during the start, so the context gets it here, before the
        // routes that use this context are installed.
        context->guard = guard;
        install_lab_routes(server, context);
      },
      lab_request_body_limit);
  if (!error.empty()) throw std::runtime_error(error);
}

LabFixture::~LabFixture() { service.stop(); }

httplib::Client LabFixture::client() const {
  httplib::Client client("127.0.0.1", service.port());
  client.set_read_timeout(10);
  return client;
}

httplib::Result LabFixture::post(const std::string& path, const std::string& body) const {
  return client().Post(path, {{secret_header, context->secret}}, body, "application/json");
}

// The rest is pasted in as it stands, so it must be JSON members without outer braces: "volts":5
// becomes a second member after the port.
std::string LabFixture::with_port(const std::string& rest) const {
  return "{\"port\":\"" + box.link() + "\"" + (rest.empty() ? "" : "," + rest) + "}";
}

bool LabFixture::box_state_holds(const std::string& text) {
  for (int i = 0; i < 200; ++i) {
    if (box.state().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool LabFixture::wait_for_end(int id) const {
  // An unknown id gives no recording; the loop is then skipped and the answer is false at once.
  const auto recording = session.recording(id);
  for (int i = 0; recording && i < 1000; ++i) {
    if (recording->finished()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace orphy::lab::testing
