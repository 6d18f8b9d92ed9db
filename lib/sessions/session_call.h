// How every call on a box runs: the session found by its handle, its lock
// held for the whole call, nothing thrown across the C interface.
#pragma once

#include <memory>
#include <mutex>
#include <new>

#include "lib/last_error.h"
#include "lib/sessions/session_registry.h"

namespace orphy::lib {

// Every public call runs in here: the thread's last error starts empty, so
// a failure never shows an earlier call's text.
template <typename Call>
orphy_status guarded(Call call) noexcept {
  clear_last_error();
  orphy_status status = ORPHY_OK;
  try {
    status = call();
  } catch (const std::bad_alloc&) {
    status = failure(ORPHY_ERR_NO_MEMORY, "out of memory");
  } catch (...) {
    status = failure(ORPHY_ERR_NO_MEMORY, "unexpected failure");
  }
  return settled(status);
}

// Runs use(session) under the session's lock; the last error is cleared
// when it returns ORPHY_OK.
template <typename Use>
orphy_status with_session(orphy_box* box, Use use) noexcept {
  return guarded([&] {
    const std::shared_ptr<Session> session = find_session(box);
    if (session == nullptr) return failure(ORPHY_ERR_CLOSED, "the box is closed or was never opened");
    const std::lock_guard guard(session->lock);
    if (session->closed) return failure(ORPHY_ERR_CLOSED, "the box is closed");
    return success_or(use(*session));
  });
}

}  // namespace orphy::lib
