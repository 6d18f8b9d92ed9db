#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>

#include "app/exit_codes.h"
#include "app/lab/browser_opener.h"
#include "app/lab/lab_routes.h"
#include "app/lab/lab_start.h"
#include "app/view/access_token.h"

namespace orphy::app {
namespace {

// SIGINT and SIGTERM blocked in every thread made from here on, and taken
// by the main thread alone.
class EndingSignals {
 public:
  EndingSignals() {
    sigemptyset(&ending_);
    sigaddset(&ending_, SIGINT);
    sigaddset(&ending_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending_, &before_);
  }
  ~EndingSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  void wait() {
    while (sigwaitinfo(&ending_, nullptr) < 0 && errno == EINTR) {
    }
  }

 private:
  sigset_t ending_{}, before_{};
};

}  // namespace

int run_lab(const LabOptions& options, char**) {
  view::ListenAddress where;
  if (!options.listen.empty()) {
    const view::ParsedListen parsed = view::parse_listen_address(options.listen);
    if (!parsed.address) {
      std::fprintf(stderr, "orphy lab: %s\n", parsed.error.c_str());
      return exit_usage;
    }
    where = *parsed.address;
  }
  EndingSignals signals;
  auto context = std::make_shared<lab::LabContext>();
  lab::LabSession session;
  context->session = &session;
  try {
    context->secret = view::make_access_token();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orphy lab: %s\n", e.what());
    return exit_usage;
  }
  view::GuardedSite service(where);
  const std::string error = service.start(
      [&context](httplib::Server& server, const view::SiteGuard& guard) {
        context->guard = guard;
        lab::install_lab_routes(server, context);
      },
      lab::lab_request_body_limit);
  if (!error.empty()) {
    std::fprintf(stderr, "orphy lab: %s\n", error.c_str());
    return exit_usage;
  }
  std::fprintf(stderr, "lab: %s\norphy lab: open that address in a browser; Ctrl-C ends the program\n",
               service.url().c_str());
  if (options.open) {
    if (const std::string failed = lab::open_in_browser(service.url()); !failed.empty())
      std::fprintf(stderr, "orphy lab: --open: %s; open the address by hand\n", failed.c_str());
  }
  signals.wait();
  std::fprintf(stderr, "orphy lab: ending; recordings stop after their current row\n");
  session.stop_all();
  service.stop();
  return exit_ok;
}

}  // namespace orphy::app
