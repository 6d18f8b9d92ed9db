#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/view/server_threads.h"

namespace orphy::view {

// On Linux the nice value belongs to the thread (its task id), and a new
// thread starts with its creator's: hence a value, not a step.
int server_nice_value() {
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return std::min((errno == 0 ? now : 0) + server_niceness, 19);
}

void set_this_thread_nice_value(int value) {
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), value);
}

std::thread start_server_thread(int nice_value, std::function<void()> body) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread thread([nice_value, body = std::move(body)] {
    set_this_thread_nice_value(nice_value);
    body();
  });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace orphy::view
