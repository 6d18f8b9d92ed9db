/*
 * Stands in for standard output: constructing a FakeConsole installs a backend whose captureless
 * functions reach the object through one global pointer, and destroying it puts the default back.
 * Only one may therefore exist at a time, and current() needs one alive.
 */
#include "tests/unit/cli/fake_console.h"

#include "cli/console.h"

namespace orphy::testing {

namespace {

FakeConsole* active = nullptr;

const ConsoleBackend fake_backend{
    [] { return FakeConsole::current().is_character_device(); },
    [](std::string_view bytes) { return FakeConsole::current().write(bytes); },
};

}  // namespace

FakeConsole::FakeConsole(bool character_device) : character_device_(character_device) {
  active = this;
  set_console(&fake_backend);
}

FakeConsole::~FakeConsole() {
  set_console(nullptr);
  active = nullptr;
}

FakeConsole& FakeConsole::current() { return *active; }

bool FakeConsole::write(std::string_view bytes) {
  if (on_write) on_write();
  // The count rises even for a refused write: after fail_from_write(1), attempt 0 is kept and all
  // later ones are refused.
  if (attempts_++ >= first_failing_write_) return false;
  writes_.emplace_back(bytes);
  return true;
}

std::string FakeConsole::text() const {
  std::string all;
  for (const auto& w : writes_) all += w;
  return all;
}

}  // namespace orphy::testing
