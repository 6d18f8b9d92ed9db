// The boxes that are open. A handle is a token that is never given out
// twice, so a box that was closed stays closed: calls with its handle find
// nothing and get ORPHY_ERR_CLOSED instead of touching freed memory.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "device/box.h"
#include "orphy/orphy.h"

namespace orphy::lib {

struct Session {
  // One exchange at a time on the line: every call on the box holds it.
  std::mutex lock;
  Box box;
  std::string path;     // where the port's name led
  bool closed = false;  // set under the lock by orphy_close
};

orphy_box* register_session(std::shared_ptr<Session> session);
// The live session of a handle, or nothing.
std::shared_ptr<Session> find_session(orphy_box* handle);
// Takes the session out of the registry; nothing when it was not in it.
std::shared_ptr<Session> unregister_session(orphy_box* handle);

}  // namespace orphy::lib
