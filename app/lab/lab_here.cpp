/*
 * Runs the lab in this process: checks the listen address, starts the guarded site with the lab's
 * routes, prints its address and then sleeps until the user asks to end. A failure on the way to
 * serving is told on standard error and returns exit_usage. On the way out the recordings are told
 * to stop first, then the site.
 */
#include <cstdio>

#include "app/ending_requests.h"
#include "app/exit_codes.h"
#include "app/lab/browser_opener.h"
#include "app/lab/lab_routes.h"
#include "app/lab/lab_start.h"
#include "app/view/access_token.h"

namespace orphy::app {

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
  // Before the server's threads, which must not take the requests.
  EndingRequests ending;
  auto context = std::make_shared<lab::LabContext>();
  lab::LabSession session;
  // A plain pointer to a local. The session is declared before the service and so destroyed after
  // it.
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
    // A browser that does not start is only reported, since the site is already up.
    if (const std::string failed = lab::open_in_browser(service.url()); !failed.empty())
      std::fprintf(stderr, "orphy lab: --open: %s; open the address by hand\n", failed.c_str());
  }
  ending.wait();
  std::fprintf(stderr, "orphy lab: ending; recordings stop after their current row\n");
  session.stop_all();
  service.stop();
  return exit_ok;
}

}  // namespace orphy::app
