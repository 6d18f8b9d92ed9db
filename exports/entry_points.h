// The targets of the export table, one per distinct entry point, in the
// calling convention that a host uses. Each one readies the module for its
// host, keeps the caller's floating-point state, opens the port on first use
// when it talks to the box, calls its variant and lets no fault escape.
// The pascal ones declare their parameters in reverse order (see
// calling_conventions.h).
#pragma once

#include <cstdint>

#include "exports/calling_conventions.h"

extern "C" {

// Plain entry points: the operations, register convention.
ORPHY_REGISTER std::int32_t orphy_entry_ea(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(ea);
// Text results leave as a bare pointer with no length, and nothing in this list releases one, so a
// host reads up to the terminating zero and frees nothing.
ORPHY_REGISTER const char* orphy_entry_nea(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(nea);
// An exception that got past noexcept would end the whole host process through std::terminate, so
// each definition has to deal with it before returning.
ORPHY_REGISTER double orphy_entry_ead(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(ead);
ORPHY_REGISTER const char* orphy_entry_nead(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(nead);
ORPHY_REGISTER std::int32_t orphy_entry_sa(std::int32_t channel, std::int32_t level) noexcept ORPHY_ENTRY_SYMBOL(sa);
ORPHY_REGISTER const char* orphy_entry_nsa(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(nsa);
ORPHY_REGISTER std::int32_t orphy_entry_rsa(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(rsa);
// The one plain entry point that takes a double by value, hence its own macro: on i386 the double
// fills 8 bytes of stack, and host and callee must agree on who removes them or the stack pointer
// is off after the call.
ORPHY_REGISTER_CALLEE_POPS double orphy_entry_sad(std::int32_t channel, double volts) noexcept ORPHY_ENTRY_SYMBOL(sad);
ORPHY_REGISTER const char* orphy_entry_nsad(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(nsad);
ORPHY_REGISTER double orphy_entry_rsad(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(rsad);
ORPHY_REGISTER std::int32_t orphy_entry_eb(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(eb);
ORPHY_REGISTER const char* orphy_entry_neb(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(neb);
ORPHY_REGISTER std::int32_t orphy_entry_sb(std::int32_t channel, std::int32_t bit) noexcept ORPHY_ENTRY_SYMBOL(sb);
ORPHY_REGISTER const char* orphy_entry_nsb(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(nsb);
ORPHY_REGISTER std::int32_t orphy_entry_rsb(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(rsb);
// The text is the build's own, handed over without a copy, so a host must neither write to it nor
// free it.
ORPHY_REGISTER const char* orphy_entry_titre() noexcept ORPHY_ENTRY_SYMBOL(titre);
ORPHY_REGISTER const char* orphy_entry_detail() noexcept ORPHY_ENTRY_SYMBOL(detail);
// The pointer leads to one double shared by all pead calls. After p = pead(1) and q = pead(2), p
// equals q and both read the second result, so a host copies the value before calling again.
ORPHY_REGISTER double* orphy_entry_pead(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(pead);
// Answers through a different shared double than pead. A null volts is refused through the
// returned double, not by a null return.
ORPHY_REGISTER double* orphy_entry_psad(std::int32_t channel, const double* volts) noexcept ORPHY_ENTRY_SYMBOL(psad);

// Std entry points: stdcall, except stdnsa.
ORPHY_STDCALL std::int32_t orphy_entry_stdea(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(stdea);
ORPHY_STDCALL const char* orphy_entry_stdnea(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(stdnea);
ORPHY_STDCALL double orphy_entry_stdead(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(stdead);
ORPHY_STDCALL const char* orphy_entry_stdnead(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(stdnead);
// Under i386 stdcall the callee removes its own arguments, here 4 + 4 = 8 bytes. Changing the
// number or width of parameters unbalances the stack of a host that still declares the old
// signature.
ORPHY_STDCALL std::int32_t orphy_entry_stdsa(std::int32_t channel, std::int32_t level) noexcept ORPHY_ENTRY_SYMBOL(stdsa);
// Takes its channel the way orphy_entry_nsa does. Turning it into stdcall to match its neighbours
// would break hosts that call it by the register convention.
ORPHY_REGISTER const char* orphy_entry_stdnsa(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(stdnsa);
ORPHY_STDCALL double orphy_entry_stdsad(std::int32_t channel, double volts) noexcept ORPHY_ENTRY_SYMBOL(stdsad);
ORPHY_STDCALL const char* orphy_entry_stdnsad(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(stdnsad);
ORPHY_STDCALL double orphy_entry_stdrsad(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(stdrsad);
ORPHY_STDCALL std::int32_t orphy_entry_stdeb(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(stdeb);
ORPHY_STDCALL const char* orphy_entry_stdneb(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(stdneb);
ORPHY_STDCALL std::int32_t orphy_entry_stdsb(std::int32_t channel, std::int32_t bit) noexcept ORPHY_ENTRY_SYMBOL(stdsb);
ORPHY_STDCALL const char* orphy_entry_stdnsb(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(stdnsb);
ORPHY_STDCALL std::int32_t orphy_entry_stdrsb(std::int32_t channel) noexcept ORPHY_ENTRY_SYMBOL(stdrsb);
ORPHY_STDCALL const char* orphy_entry_stdtitre() noexcept ORPHY_ENTRY_SYMBOL(stdtitre);
ORPHY_STDCALL const char* orphy_entry_stddetail() noexcept ORPHY_ENTRY_SYMBOL(stddetail);

// Double entry points, pascal: parameters reversed.
ORPHY_PASCAL double orphy_entry_eadouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(eadouble);
// The double families lead to the operations ending in d where there is one: this goes to nead,
// not nea.
ORPHY_PASCAL const char* orphy_entry_neadouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(neadouble);
// Pascal pushes arguments left to right, so a host's sadouble(2, 1.5) leaves 1.5 nearest the top
// of the stack, where the first parameter declared here is read. The variant itself takes channel
// first; as both are doubles, passing them on in the wrong order compiles silently.
ORPHY_PASCAL double orphy_entry_sadouble(double volts, double channel) noexcept ORPHY_ENTRY_SYMBOL(sadouble);
ORPHY_PASCAL const char* orphy_entry_nsadouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(nsadouble);
ORPHY_PASCAL double orphy_entry_rsadouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(rsadouble);
ORPHY_PASCAL double orphy_entry_ebdouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(ebdouble);
ORPHY_PASCAL const char* orphy_entry_nebdouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(nebdouble);
// Here too the order must be turned round for the variant, which takes channel, then bit.
ORPHY_PASCAL double orphy_entry_sbdouble(double bit, double channel) noexcept ORPHY_ENTRY_SYMBOL(sbdouble);
ORPHY_PASCAL const char* orphy_entry_nsbdouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(nsbdouble);
ORPHY_PASCAL double orphy_entry_rsbdouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(rsbdouble);

// Std double entry points, stdcall.
ORPHY_STDCALL double orphy_entry_stdeadouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(stdeadouble);
ORPHY_STDCALL const char* orphy_entry_stdneadouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(stdneadouble);
// Stdcall pushes right to left, so the natural order is right here. It shares its variant with the
// pascal entry point, and only the declared order differs.
ORPHY_STDCALL double orphy_entry_stdsadouble(double channel, double volts) noexcept ORPHY_ENTRY_SYMBOL(stdsadouble);
ORPHY_STDCALL const char* orphy_entry_stdnsadouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(stdnsadouble);
ORPHY_STDCALL double orphy_entry_stdrsadouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(stdrsadouble);
ORPHY_STDCALL double orphy_entry_stdebdouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(stdebdouble);
ORPHY_STDCALL const char* orphy_entry_stdnebdouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(stdnebdouble);
ORPHY_STDCALL double orphy_entry_stdsbdouble(double channel, double bit) noexcept ORPHY_ENTRY_SYMBOL(stdsbdouble);
ORPHY_STDCALL const char* orphy_entry_stdnsbdouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(stdnsbdouble);
ORPHY_STDCALL double orphy_entry_stdrsbdouble(double channel) noexcept ORPHY_ENTRY_SYMBOL(stdrsbdouble);

}  // extern "C"
