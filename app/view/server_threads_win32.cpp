// Windows delivers Ctrl-C and its kin to a console handler on a thread of
// its own: no thread needs shielding from them.
// (The server library's header brings windows.h, without min and max macros.)
#include "app/view/server_threads.h"

#include <algorithm>

namespace orphy::view {

// Windows' priorities step -2, -1, 0 (normal), 1, 2 around a class's base; a
// new thread starts at normal, not at its creator's: hence a value.
int server_nice_value() {
  const int now = GetThreadPriority(GetCurrentThread());
  const int own = now == THREAD_PRIORITY_ERROR_RETURN ? THREAD_PRIORITY_NORMAL : now;
  if (own <= THREAD_PRIORITY_LOWEST) return own;
  return std::max(own - 2, static_cast<int>(THREAD_PRIORITY_LOWEST));
}

void set_this_thread_nice_value(int value) { SetThreadPriority(GetCurrentThread(), value); }

std::thread start_server_thread(int nice_value, std::function<void()> body) {
  return std::thread([nice_value, body = std::move(body)] {
    set_this_thread_nice_value(nice_value);
    body();
  });
}

}  // namespace orphy::view
