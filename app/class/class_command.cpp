/*
 * Runs the class page from start to finish: checks the request, starts the web site, then the
 * broker link, and sleeps until a signal. Messages travel from the subscriber's thread through the
 * intake into the roster, and the site's routes reach the roster and the link's state through a
 * shared context. Faulty settings end the run with exit_usage, but a broker that is merely
 * unreachable does not. At the end the site stops before the subscriber.
 */
#include "app/class/class_command.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/class/broker_subscriber.h"
#include "app/class/class_routes.h"
#include "app/class/message_intake.h"
#include "app/exit_codes.h"
#include "app/view/guarded_site.h"

namespace orphy::classroom {
namespace {

std::string default_client_id() {
  // The array is zeroed and gethostname gets one byte less, so a name cut short still ends in a
  // zero.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "orphy-class";
  std::string id = "orphy-class-";
  for (const char c : std::string(name))
    id += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '-';
  return id.substr(0, 64);
}

// The first line of the file, or of ORPHY_BROKER_PASSWORD: never from the command line.
bool read_password(const ClassRequest& request, std::string& password) {
  if (!request.password_file.empty()) {
    std::ifstream in(request.password_file);
    // An empty file fails here, but a file whose first line is blank gives an empty password. A
    // file that is named wins over the environment.
    if (!in || !std::getline(in, password)) {
      std::fprintf(stderr, "orphy class: cannot read the password file %s\n", request.password_file.c_str());
      return false;
    }
    // getline removes only the '\n', so a file with Windows line ends would leave a '\r' in the
    // password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
  }
  if (const char* from_environment = std::getenv("ORPHY_BROKER_PASSWORD")) password = from_environment;
  return true;
}

void wait_for_a_signal() {
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  // sigwaitinfo needs the signals blocked; unblocked, they would end the process by default and
  // skip the orderly stop.
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  // Starts over when another signal's handler interrupts the wait.
  while (sigwaitinfo(&ending, nullptr) < 0 && errno == EINTR) {
  }
}

}  // namespace

int run_class(const ClassRequest& request) {
  const ParsedBroker broker = parse_broker_address(request.broker);
  if (!broker.address) {
    std::fprintf(stderr, "orphy class: --broker: %s\n", broker.error.c_str());
    return app::exit_usage;
  }
  if (!broker.address->tls && (!request.ca_file.empty()))
    std::fprintf(stderr, "orphy class: --broker-ca is for mqtts:// only; ignored\n");
  view::ListenAddress where;
  if (!request.listen.empty()) {
    const view::ParsedListen parsed = view::parse_listen_address(request.listen);
    if (!parsed.address) {
      std::fprintf(stderr, "orphy class: %s\n", parsed.error.c_str());
      return app::exit_usage;
    }
    where = *parsed.address;
  }
  BrokerLogin login;
  login.client_id = request.client_id.empty() ? default_client_id() : request.client_id;
  login.ca_file = request.ca_file;
  login.user = request.user;
  if (!read_password(request, login.password)) return app::exit_usage;
  // start() hands over the password only together with a user, so without one it would be dropped
  // silently. This also applies to a password from the environment.
  if (!login.password.empty() && login.user.empty()) {
    std::fprintf(stderr, "orphy class: a broker password needs --broker-user\n");
    return app::exit_usage;
  }

  // Signals go to this thread's wait only: the other threads start with them blocked.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  // Has to come before site.start and subscriber.start, because a thread takes its signal mask
  // from the one that creates it.
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  // The order matters: the intake uses the roster and the subscriber's callback uses the intake.
  // Destruction runs in reverse, so the subscriber goes first.
  ClassRoster roster;
  MessageIntake intake(roster, broker.address->prefix);
  BrokerSubscriber subscriber(*broker.address, login,
                              [&intake](std::string_view topic, std::string_view payload) { intake.take(topic, payload); });
  view::GuardedSite site(where);
  auto context = std::make_shared<ClassContext>();
  context->roster = &roster;
  context->link = [&subscriber, &roster] {
    // Braces evaluate from left to right, so connected() is read before last_problem(), the order
    // that on_connect relies on.
    return LinkFacts{subscriber.connected(), subscriber.last_problem(), roster.stations_not_shown()};
  };
  const std::string site_error = site.start([&context](httplib::Server& server, const view::SiteGuard& guard) {
    context->guard = guard;
    install_class_routes(server, context);
  });
  // Tested before the broker is contacted, so a bad listen address ends the run without opening a
  // session there.
  if (!site_error.empty()) {
    std::fprintf(stderr, "orphy class: --listen: %s\n", site_error.c_str());
    return app::exit_usage;
  }
  if (const std::string error = subscriber.start(); !error.empty()) {
    std::fprintf(stderr, "orphy class: %s\n", error.c_str());
    return app::exit_usage;
  }
  std::fprintf(stderr, "class: %s\n", site.url().c_str());
  std::fprintf(stderr, "orphy class: stations under %s on %s:%d (client id %s); Ctrl-C ends\n",
               broker.address->prefix.c_str(), broker.address->host.c_str(), broker.address->port,
               login.client_id.c_str());
  wait_for_a_signal();
  site.stop();
  subscriber.stop();
  // Read after subscriber.stop(), when no callback can still be adding to the intake.
  std::fprintf(stderr, "orphy class: %s\n", intake.summary().c_str());
  return app::exit_ok;
}

}  // namespace orphy::classroom
