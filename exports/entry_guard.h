// What every exported entry point does around its one variant.
#pragma once

#include <type_traits>

#include "device/fp_fault.h"
#include "exports/module_preparation.h"
#include "exports/port_use.h"
#include "exports/x87_state.h"

namespace orphy {

enum class BoxUse { none, talks };

template <typename Variant>
auto run_entry_point(BoxUse box_use, Variant variant) noexcept {
  // First of all: until this has run, no call may go through an import.
  prepare_module_for_host();
  const X87CallerState caller = enter_driver_x87_state();
  if (box_use == BoxUse::talks) open_port_for_entry_points();
  using Result = decltype(variant());
  // A volatile store rounds a real to its declared width while the driver's
  // state is still loaded; the i386 return register could carry more.
  std::conditional_t<std::is_floating_point_v<Result>, volatile Result, Result> result = variant();
  // The command line would report a recorded fault; the host gets the
  // in-band value alone.
  take_fp_fault();
  leave_driver_x87_state(caller);
  return static_cast<Result>(result);
}

}  // namespace orphy
