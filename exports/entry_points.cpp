/*
 * Gives the host one function per exported name, each a thin shell that captures its arguments by
 * value in a lambda and hands it to run_entry_point. That wrapper prepares the module, loads the
 * driver's x87 state, runs the port step for BoxUse::talks, calls the variant, drops a recorded
 * fault and restores the caller's state. A shell therefore decides just two things: whether the
 * port step is needed, and in what order the arguments reach the variant.
 */
#include "exports/entry_points.h"

#include "device/analog_inputs.h"
#include "device/analog_output.h"
#include "device/binary_channels.h"
#include "exports/entry_guard.h"
#include "exports/identity.h"
#include "exports/variants.h"

using orphy::BoxUse;
using orphy::run_entry_point;

// Plain entry points.
std::int32_t orphy_entry_ea(std::int32_t channel) noexcept {
  // The port step runs before ea sees the channel, so even a channel it refuses triggers it. An
  // exception leaving the variant would end the host, since run_entry_point is noexcept.
  return run_entry_point(BoxUse::talks, [=] { return orphy::ea(channel); });
}
const char* orphy_entry_nea(std::int32_t channel) noexcept {
  // BoxUse::none skips the port step, so asking for a name does not open the port. The text
  // pointer is passed on as it is, without a copy for the host.
  return run_entry_point(BoxUse::none, [=] { return orphy::nea(channel); });
}
double orphy_entry_ead(std::int32_t channel) noexcept {
  // The double goes through the wrapper's volatile store while the driver's x87 state is still
  // loaded, so it is rounded to its declared width before the host's state returns.
  return run_entry_point(BoxUse::talks, [=] { return orphy::ead(channel); });
}
const char* orphy_entry_nead(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::nead(channel); });
}
std::int32_t orphy_entry_sa(std::int32_t channel, std::int32_t level) noexcept {
  return run_entry_point(BoxUse::talks, [=] { return orphy::sa(channel, level); });
}
const char* orphy_entry_nsa(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::nsa(channel); });
}
std::int32_t orphy_entry_rsa(std::int32_t channel) noexcept {
  // Reading an output back skips the port step; BoxUse::talks here would open the port for a call
  // that has nothing to send.
  return run_entry_point(BoxUse::none, [=] { return orphy::rsa(channel); });
}
double orphy_entry_sad(std::int32_t channel, double volts) noexcept {
  // A refusal comes back in the same double as a voltage, so the host has to tell the in-band
  // values from real ones.
  return run_entry_point(BoxUse::talks, [=] { return orphy::sad(channel, volts); });
}
const char* orphy_entry_nsad(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::nsad(channel); });
}
double orphy_entry_rsad(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::rsad(channel); });
}
std::int32_t orphy_entry_eb(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::talks, [=] { return orphy::eb(channel); });
}
const char* orphy_entry_neb(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::neb(channel); });
}
std::int32_t orphy_entry_sb(std::int32_t channel, std::int32_t bit) noexcept {
  // The bit is passed on as a full 32-bit integer; nothing here reduces it to 0 or 1.
  return run_entry_point(BoxUse::talks, [=] { return orphy::sb(channel, bit); });
}
const char* orphy_entry_nsb(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::nsb(channel); });
}
std::int32_t orphy_entry_rsb(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::rsb(channel); });
}
const char* orphy_entry_titre() noexcept {
  // Even a call without arguments needs the wrapper, because the module must be prepared before
  // any call goes through an import.
  return run_entry_point(BoxUse::none, [] { return orphy::titre(); });
}
const char* orphy_entry_detail() noexcept {
  return run_entry_point(BoxUse::none, [] { return orphy::detail(); });
}
double* orphy_entry_pead(std::int32_t channel) noexcept {
  // The result is a pointer, so the wrapper's rounding store does not apply to the double behind
  // it. That double must also outlive this call, since the host reads it after the return.
  return run_entry_point(BoxUse::talks, [=] { return orphy::pead(channel); });
}
double* orphy_entry_psad(std::int32_t channel, const double* volts) noexcept {
  // Only the pointer is captured, not the value behind it. The host's double must stay valid until
  // the call returns, and it is not read before the port step has run.
  return run_entry_point(BoxUse::talks, [=] { return orphy::psad(channel, volts); });
}

// Std entry points.
std::int32_t orphy_entry_stdea(std::int32_t channel) noexcept {
  // The std integer group calls variants of its own instead of ea and its siblings, so a change to
  // one group does not by itself reach the other.
  return run_entry_point(BoxUse::talks, [=] { return orphy::stdea(channel); });
}
const char* orphy_entry_stdnea(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::stdnea(channel); });
}
double orphy_entry_stdead(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::talks, [=] { return orphy::stdead(channel); });
}
const char* orphy_entry_stdnead(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::stdnead(channel); });
}
std::int32_t orphy_entry_stdsa(std::int32_t channel, std::int32_t level) noexcept {
  return run_entry_point(BoxUse::talks, [=] { return orphy::stdsa(channel, level); });
}
const char* orphy_entry_stdnsa(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::stdnsa(channel); });
}
double orphy_entry_stdsad(std::int32_t channel, double volts) noexcept {
  return run_entry_point(BoxUse::talks, [=] { return orphy::stdsad(channel, volts); });
}
const char* orphy_entry_stdnsad(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::stdnsad(channel); });
}
double orphy_entry_stdrsad(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::stdrsad(channel); });
}
std::int32_t orphy_entry_stdeb(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::talks, [=] { return orphy::stdeb(channel); });
}
const char* orphy_entry_stdneb(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::stdneb(channel); });
}
std::int32_t orphy_entry_stdsb(std::int32_t channel, std::int32_t bit) noexcept {
  return run_entry_point(BoxUse::talks, [=] { return orphy::stdsb(channel, bit); });
}
const char* orphy_entry_stdnsb(std::int32_t channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::stdnsb(channel); });
}
std::int32_t orphy_entry_stdrsb(std::int32_t channel) noexcept {
  // Skips the port step for the same reason as rsb, while stdsb above needs it.
  return run_entry_point(BoxUse::none, [=] { return orphy::stdrsb(channel); });
}
const char* orphy_entry_stdtitre() noexcept {
  return run_entry_point(BoxUse::none, [] { return orphy::stdtitre(); });
}
const char* orphy_entry_stddetail() noexcept {
  return run_entry_point(BoxUse::none, [] { return orphy::stddetail(); });
}

// Double entry points (pascal: parameters declared in reverse order) and
// std double entry points share one variant each.
double orphy_entry_eadouble(double channel) noexcept {
  // The channel stays a double up to the variant: nothing here rounds or range-checks it, so 2.5
  // or a NaN arrives there as given.
  return run_entry_point(BoxUse::talks, [=] { return orphy::eadouble(channel); });
}
double orphy_entry_stdeadouble(double channel) noexcept {
  // With a single parameter there is no order to reverse, so this body matches the pascal one
  // exactly.
  return run_entry_point(BoxUse::talks, [=] { return orphy::eadouble(channel); });
}
const char* orphy_entry_neadouble(double channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::neadouble(channel); });
}
const char* orphy_entry_stdneadouble(double channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::neadouble(channel); });
}
double orphy_entry_sadouble(double volts, double channel) noexcept {
  // A pascal host calling with channel 0 and 2.5 volts pushes 0 first and 2.5 last, so 2.5 lands
  // in the first declared parameter. The lambda puts the two back in order; as both are doubles, a
  // swap here would compile without a warning.
  return run_entry_point(BoxUse::talks, [=] { return orphy::sadouble(channel, volts); });
}
double orphy_entry_stdsadouble(double channel, double volts) noexcept {
  // The parameters are already in the variant's order here, so the same call serves both
  // conventions.
  return run_entry_point(BoxUse::talks, [=] { return orphy::sadouble(channel, volts); });
}
const char* orphy_entry_nsadouble(double channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::nsadouble(channel); });
}
const char* orphy_entry_stdnsadouble(double channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::nsadouble(channel); });
}
double orphy_entry_rsadouble(double channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::rsadouble(channel); });
}
double orphy_entry_stdrsadouble(double channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::rsadouble(channel); });
}
double orphy_entry_ebdouble(double channel) noexcept {
  return run_entry_point(BoxUse::talks, [=] { return orphy::ebdouble(channel); });
}
double orphy_entry_stdebdouble(double channel) noexcept {
  return run_entry_point(BoxUse::talks, [=] { return orphy::ebdouble(channel); });
}
const char* orphy_entry_nebdouble(double channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::nebdouble(channel); });
}
const char* orphy_entry_stdnebdouble(double channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::nebdouble(channel); });
}
double orphy_entry_sbdouble(double bit, double channel) noexcept {
  // The same reversal as in sadouble: channel 3 with bit 1 arrives as bit = 1, channel = 3, and
  // goes on as sbdouble(3, 1).
  return run_entry_point(BoxUse::talks, [=] { return orphy::sbdouble(channel, bit); });
}
double orphy_entry_stdsbdouble(double channel, double bit) noexcept {
  return run_entry_point(BoxUse::talks, [=] { return orphy::sbdouble(channel, bit); });
}
const char* orphy_entry_nsbdouble(double channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::nsbdouble(channel); });
}
const char* orphy_entry_stdnsbdouble(double channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::nsbdouble(channel); });
}
double orphy_entry_rsbdouble(double channel) noexcept {
  // Unlike rsb, this returns a double, so its result also takes the rounding store.
  return run_entry_point(BoxUse::none, [=] { return orphy::rsbdouble(channel); });
}
double orphy_entry_stdrsbdouble(double channel) noexcept {
  return run_entry_point(BoxUse::none, [=] { return orphy::rsbdouble(channel); });
}
