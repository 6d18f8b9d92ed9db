/*
 * Manages a session's port, its remembered texts and output values, and its one fault slot;
 * traffic goes through port_, which points either to own_port_ or to a port shared with others.
 */
#include "device/box.h"

#include <cstring>

namespace orphy {

Box::~Box() {
  // A shared port is left open for its other users; only the session's own is closed.
  if (port_ == &own_port_ && own_port_.is_open()) own_port_.close();
}

PortOpenResult Box::open(std::string_view name, std::string_view line_settings, std::uint16_t timeout_ms) {
  return port_->open(name, line_settings, timeout_ms);
}

void Box::reset_exchange_texts() {
  command_length_ = 0;
  std::memset(command_text_, 0, sizeof command_text_);
  collected_reply_.clear();
  collected_reply_.shrink_to_fit();
  std::memset(name_text_, 0, sizeof name_text_);
}

void Box::reset() {
  reset_exchange_texts();
  output_level_ = 0;
  output_bits_ = 0;
  pending_fault_ = FpFault::none;
}

void Box::set_stop_when_lost(bool on) {
  stop_when_lost_ = on;
  port_->set_return_when_lost(on);
}

void Box::write_device_line(std::string_view line_with_crlf) {
  // The session's writer wins over the default; with neither set the line is dropped.
  if (const LineWriter writer = line_writer_ ? line_writer_ : default_line_writer_) writer(line_with_crlf);
}

void Box::record_fp_fault(FpFault fault) {
  // The first fault wins: overflow, then invalid_operation, leaves overflow until take_fp_fault
  // clears it.
  if (pending_fault_ == FpFault::none) pending_fault_ = fault;
}

FpFault Box::take_fp_fault() {
  const FpFault fault = pending_fault_;
  pending_fault_ = FpFault::none;
  return fault;
}

}  // namespace orphy
