/*
 * Keeps the open sessions in one process-wide table, keyed by the number inside each handle. A
 * handle is looked up and not dereferenced, so a stale one is harmless to look up. Lookups share
 * ownership, so a session removed by one thread lives on until another thread's call lets go of
 * it.
 */
#include "lib/sessions/session_registry.h"

#include <cstdint>
#include <unordered_map>

namespace orphy::lib {
namespace {

struct Registry {
  // Guards the table and the token, not the sessions, which have their own lock.
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Session>> sessions;
  // Aligned like a pointer, never 0, never reused.
  std::uintptr_t last_token = 0x10000;
};

// Never destroyed: a host thread may still call while the process exits.
Registry& registry() {
  static Registry* const the_registry = new Registry;
  return *the_registry;
}

std::uintptr_t token_of(orphy_box* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace

orphy_box* register_session(std::shared_ptr<Session> session) {
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  // Stepped before use, so the first handle is 0x10010.
  r.last_token += 0x10;
  r.sessions.emplace(r.last_token, std::move(session));
  return reinterpret_cast<orphy_box*>(r.last_token);
}

std::shared_ptr<Session> find_session(orphy_box* handle) {
  if (handle == nullptr) return nullptr;
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  const auto found = r.sessions.find(token_of(handle));
  return found == r.sessions.end() ? nullptr : found->second;
}

std::shared_ptr<Session> unregister_session(orphy_box* handle) {
  if (handle == nullptr) return nullptr;
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  const auto found = r.sessions.find(token_of(handle));
  if (found == r.sessions.end()) return nullptr;
  // Moved out before the erase, so the session is not destroyed while the table is locked.
  std::shared_ptr<Session> session = std::move(found->second);
  r.sessions.erase(found);
  return session;
}

}  // namespace orphy::lib
