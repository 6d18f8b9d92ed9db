#include "exports/port_use.h"

#include "exports/identity.h"

namespace orphy {

namespace {
constinit bool opened_by_startup = false;
constinit bool opened_by_entry_point = false;
}  // namespace

PortOpenResult open_build_port() {
  line_settings = front_end_line_settings;
  port_name = build_identity.port_name;
  return port_open();
}

void note_port_opened_by_startup() { opened_by_startup = true; }

void open_port_for_entry_points() {
  if (opened_by_startup || opened_by_entry_point) return;
  // Marked first: an open that fails is not retried on every call, just as
  // the start-up does not retry.
  opened_by_entry_point = true;
  open_build_port();
}

bool port_opened_by_entry_point() { return opened_by_entry_point; }

void reset_port_use() {
  opened_by_startup = false;
  opened_by_entry_point = false;
}

}  // namespace orphy
