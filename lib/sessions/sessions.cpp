// Opening and closing boxes.
#include <cstring>

#include "lib/recording/recording_registry.h"
#include "lib/sessions/session_call.h"

namespace orphy::lib {
namespace {

constexpr std::uint16_t reply_timeout_ms = 1000;

orphy_status status_of_open(PortOpenError error) {
  switch (error) {
    case PortOpenError::none: return ORPHY_OK;
    case PortOpenError::missing: return ORPHY_ERR_NO_PORT;
    case PortOpenError::not_serial: return ORPHY_ERR_NOT_SERIAL;
    case PortOpenError::permission: return ORPHY_ERR_PERMISSION;
    case PortOpenError::busy: return ORPHY_ERR_BUSY;
    case PortOpenError::other: break;
  }
  return ORPHY_ERR_OPEN_FAILED;
}

std::string where(std::string_view name, const std::string& path) {
  std::string text(name);
  if (!path.empty() && path != name) text += " (" + path + ")";
  return text;
}

// Opens the session's port; on failure the status and its text.
orphy_status open_session_port(Session& session, std::string_view name) {
  const PortOpenResult opened = session.box.open(name, front_end_line_settings, reply_timeout_ms);
  // Kept when unchanged, so that a text orphy_port_path gave stays valid.
  if (session.path != opened.path) session.path = opened.path;
  if (opened.ok()) return ORPHY_OK;
  const std::string port = where(name, opened.path);
  // "Com9:" already ends in a colon.
  const char* separator = port.ends_with(':') ? " " : ": ";
  return failure(status_of_open(opened.error), port + separator + open_failure_reason(opened));
}

orphy_status open_box(const char* port, orphy_box** box) {
  if (box == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_open: box must not be NULL");
  *box = nullptr;
  if (port == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_open: port must not be NULL");
  const std::size_t length = strnlen(port, port_name_limit + 1);
  if (length == 0) return failure(ORPHY_ERR_ARGUMENT, "orphy_open: the port's name is empty");
  if (length > port_name_limit)
    return failure(ORPHY_ERR_ARGUMENT, "orphy_open: the port's name is longer than " +
                                           std::to_string(port_name_limit) + " bytes");
  auto session = std::make_shared<Session>();
  // A library caller wants to hear at once that the port has gone.
  session->box.set_stop_when_lost(true);
  if (const orphy_status status = open_session_port(*session, std::string_view(port, length)); status != ORPHY_OK)
    return status;
  *box = register_session(std::move(session));
  return success_or(ORPHY_OK);
}

}  // namespace

orphy_status reopen_port(orphy_box* box) {
  return with_session(box, [](Session& session) {
    const std::string path = session.path;
    return open_session_port(session, path);
  });
}

}  // namespace orphy::lib

using namespace orphy::lib;

extern "C" ORPHY_API orphy_status orphy_open(const char* port, orphy_box** box) {
  return guarded([&] { return open_box(port, box); });
}

extern "C" ORPHY_API orphy_status orphy_close(orphy_box* box) {
  return guarded([&] {
    // As free(NULL): a cleanup path may close what it never opened.
    if (box == nullptr) return ORPHY_OK;
    const std::shared_ptr<Session> session = unregister_session(box);
    if (session == nullptr) return failure(ORPHY_ERR_CLOSED, "the box is closed or was never opened");
    // A recording on it ends now with ORPHY_ERR_CLOSED, not after its course.
    end_recordings_on(box);
    // Waits for a call in progress on another thread to end its exchange.
    const std::lock_guard guard(session->lock);
    session->box.port().close();
    session->closed = true;
    return success_or(ORPHY_OK);
  });
}

extern "C" ORPHY_API orphy_status orphy_reopen(orphy_box* box) { return reopen_port(box); }

extern "C" ORPHY_API orphy_status orphy_port_path(orphy_box* box, const char** path) {
  return guarded([&] {
    if (path == nullptr) return failure(ORPHY_ERR_ARGUMENT, "orphy_port_path: path must not be NULL");
    return with_session(box, [&](Session& session) {
      // The text lives as long as the session, until the box is closed.
      *path = session.path.c_str();
      return ORPHY_OK;
    });
  });
}
