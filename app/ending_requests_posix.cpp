/*
 * Blocks SIGINT and SIGTERM in the calling thread so that they stay pending, and wait() then takes
 * them one at a time without a handler. The mask found at construction is kept in Held and put
 * back by the destructor, which belongs on the same thread because signal masks are per thread.
 */
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "app/ending_requests.h"

namespace orphy::app {

struct EndingRequests::Held {
  sigset_t ending{};
  sigset_t before{};
};

EndingRequests::EndingRequests() : held_(std::make_unique<Held>()) {
  sigemptyset(&held_->ending);
  sigaddset(&held_->ending, SIGINT);
  sigaddset(&held_->ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &held_->ending, &held_->before);
}

EndingRequests::~EndingRequests() { pthread_sigmask(SIG_SETMASK, &held_->before, nullptr); }

void EndingRequests::wait(std::optional<double> seconds) {
  if (!seconds) {
    while (sigwaitinfo(&held_->ending, nullptr) < 0 && errno == EINTR) {
    }
    return;
  }
  const double limited = std::clamp(*seconds, 0.0, 1e9);
  const auto whole = static_cast<time_t>(limited);
  // 2.25 seconds becomes 2 s and 250000000 ns.
  const timespec left{whole, static_cast<long>((limited - static_cast<double>(whole)) * 1e9)};
  while (sigtimedwait(&held_->ending, nullptr, &left) < 0 && errno == EINTR) {
  }
}

bool someone_at_a_terminal() { return isatty(STDIN_FILENO) && isatty(STDERR_FILENO); }

}  // namespace orphy::app
