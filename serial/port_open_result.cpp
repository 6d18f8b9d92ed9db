/*
 * Words an open failure for the user: the error kind picks the phrase, and with_detail adds the
 * backend's detail in brackets when there is one.
 */
#include "serial/port_open_result.h"

namespace orphy {
namespace {

std::string with_detail(std::string text, const std::string& detail) {
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

}  // namespace

std::string open_failure_reason(const PortOpenResult& result) {
  switch (result.error) {
    case PortOpenError::none: return {};
    case PortOpenError::missing: return with_detail("no such port", result.detail);
    case PortOpenError::not_serial: return with_detail("not a serial device", result.detail);
    // The detail is left out here, whatever the backend put in it.
    case PortOpenError::permission:
      return "permission denied (the user must be in the 'dialout' group or the device's group)";
    case PortOpenError::busy: return with_detail("held by another program", result.detail);
    case PortOpenError::other: return result.detail.empty() ? "could not be opened" : result.detail;
  }
  // Reached only by a value outside the enumerators.
  return {};
}

}  // namespace orphy
