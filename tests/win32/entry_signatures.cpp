/*
 * Holds a table of how a host calls each exported name and looks a name up in it. A caller gets
 * the whole signature back: how to pass the arguments, how to read the result and how many bytes
 * of stack the callee must have removed on return. The table has one row for each name, so a name
 * exported under two ordinals still appears once.
 */
#include "tests/win32/entry_signatures.h"

#include <array>

namespace orphy::host_test {
namespace {

using K = Argument::Kind;
constexpr Convention reg = Convention::register_convention;
constexpr Convention std_ = Convention::stdcall_convention;
constexpr Convention pas = Convention::pascal_convention;

// The last column counts only arguments passed on the stack. Under stdcall and pascal that is all
// of them, 4 bytes for an integer and 8 for a real: stdsad takes 4 + 8 = 12. Under the register
// convention integers and pointers travel in registers, so sa removes 0 and sad only the 8 of its
// real. The array size must follow the number of rows: too many do not compile, while too few
// leave entries with an empty name.
const std::array<Signature, 55> signatures{{
    // Plain, register convention.
    {"ea", reg, {K::integer}, ResultKind::integer, 0},
    {"nea", reg, {K::integer}, ResultKind::text, 0},
    {"ead", reg, {K::integer}, ResultKind::real, 0},
    {"nead", reg, {K::integer}, ResultKind::text, 0},
    {"sa", reg, {K::integer, K::integer}, ResultKind::integer, 0},
    {"nsa", reg, {K::integer}, ResultKind::text, 0},
    {"rsa", reg, {K::integer}, ResultKind::integer, 0},
    {"sad", reg, {K::integer, K::real}, ResultKind::real, 8},
    {"nsad", reg, {K::integer}, ResultKind::text, 0},
    {"rsad", reg, {K::integer}, ResultKind::real, 0},
    {"eb", reg, {K::integer}, ResultKind::integer, 0},
    {"neb", reg, {K::integer}, ResultKind::text, 0},
    {"sb", reg, {K::integer, K::integer}, ResultKind::integer, 0},
    {"nsb", reg, {K::integer}, ResultKind::text, 0},
    {"rsb", reg, {K::integer}, ResultKind::integer, 0},
    {"titre", reg, {}, ResultKind::text, 0},
    {"detail", reg, {}, ResultKind::text, 0},
    {"pead", reg, {K::integer}, ResultKind::pointer_to_real, 0},
    {"psad", reg, {K::integer, K::pointer}, ResultKind::pointer_to_real, 0},
    // Std: stdcall, except stdnsa.
    {"stdea", std_, {K::integer}, ResultKind::integer, 4},
    {"stdnea", std_, {K::integer}, ResultKind::text, 4},
    {"stdead", std_, {K::integer}, ResultKind::real, 4},
    {"stdnead", std_, {K::integer}, ResultKind::text, 4},
    {"stdsa", std_, {K::integer, K::integer}, ResultKind::integer, 8},
    {"stdnsa", reg, {K::integer}, ResultKind::text, 0},
    {"stdsad", std_, {K::integer, K::real}, ResultKind::real, 12},
    {"stdnsad", std_, {K::integer}, ResultKind::text, 4},
    {"stdrsad", std_, {K::integer}, ResultKind::real, 4},
    {"stdeb", std_, {K::integer}, ResultKind::integer, 4},
    {"stdneb", std_, {K::integer}, ResultKind::text, 4},
    {"stdsb", std_, {K::integer, K::integer}, ResultKind::integer, 8},
    {"stdnsb", std_, {K::integer}, ResultKind::text, 4},
    {"stdrsb", std_, {K::integer}, ResultKind::integer, 4},
    {"stdtitre", std_, {}, ResultKind::text, 0},
    {"stddetail", std_, {}, ResultKind::text, 0},
    // Double: pascal, every argument a double, channel declared first.
    {"eadouble", pas, {K::real}, ResultKind::real, 8},
    {"neadouble", pas, {K::real}, ResultKind::text, 8},
    {"sadouble", pas, {K::real, K::real}, ResultKind::real, 16},
    {"nsadouble", pas, {K::real}, ResultKind::text, 8},
    {"rsadouble", pas, {K::real}, ResultKind::real, 8},
    {"ebdouble", pas, {K::real}, ResultKind::real, 8},
    {"nebdouble", pas, {K::real}, ResultKind::text, 8},
    {"sbdouble", pas, {K::real, K::real}, ResultKind::real, 16},
    {"nsbdouble", pas, {K::real}, ResultKind::text, 8},
    {"rsbdouble", pas, {K::real}, ResultKind::real, 8},
    // Std double: stdcall, every argument a double.
    {"stdeadouble", std_, {K::real}, ResultKind::real, 8},
    {"stdneadouble", std_, {K::real}, ResultKind::text, 8},
    {"stdsadouble", std_, {K::real, K::real}, ResultKind::real, 16},
    {"stdnsadouble", std_, {K::real}, ResultKind::text, 8},
    {"stdrsadouble", std_, {K::real}, ResultKind::real, 8},
    {"stdebdouble", std_, {K::real}, ResultKind::real, 8},
    {"stdnebdouble", std_, {K::real}, ResultKind::text, 8},
    {"stdsbdouble", std_, {K::real, K::real}, ResultKind::real, 16},
    {"stdnsbdouble", std_, {K::real}, ResultKind::text, 8},
    {"stdrsbdouble", std_, {K::real}, ResultKind::real, 8},
}};

}  // namespace

// The pointer leads into the static table, so it stays valid while the program runs and the caller
// must not free it. The table holds vectors and is filled during static initialization; a call
// from another file's static initializer could come before that.
const Signature* signature_of(std::string_view name) {
  for (const Signature& s : signatures) {
    // The comparison is exact, case included.
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace orphy::host_test
