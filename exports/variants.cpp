/*
 * Adapts the operations to the argument and result types of the different callers. The std
 * functions forward directly, while the double ones first turn channel and bit into 32-bit
 * integers and answer REFUSED or an empty text, without calling the operation, when that fails.
 * The pointer variants park their result in a process-wide double and return its address, so a
 * later call of the same variant overwrites it. The single-precision ones narrow the result last
 * and record an overflow if it does not fit.
 */
#include "exports/variants.h"

#include <cmath>
#include <limits>
#include <optional>

#include "device/analog_inputs.h"
#include "device/analog_output.h"
#include "device/binary_channels.h"
#include "device/extended_math.h"
#include "device/fp_fault.h"
#include "device/values.h"
#include "exports/identity.h"

namespace orphy {

// Separate from psad_result, so that a psad call leaves the last pead result readable.
constinit double pead_result = 0.0;
constinit double psad_result = 0.0;

namespace {

constexpr double refused_real = REFUSED;
// An array with static storage, so the pointer handed out stays valid after the call.
constexpr char refused_text[] = "";

// A double that stands for a channel or a bit. A value with no 64-bit
// rounding (NaN, an infinity, beyond 2^63) is no channel of any operation,
// so the caller refuses it as the operation refuses a channel it lacks.
std::optional<std::int32_t> integer_argument(double value) {
  // A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Keeping the low 32 bits then
  // makes 4294967297.0 (2^32 + 1) channel 1; only a failed rounding is refused here.
  const std::optional<std::int64_t> rounded = round_half_even(value);
  if (!rounded) return std::nullopt;
  return low_32_bits(*rounded);
}

// The command line reports a single that cannot hold the result.
float to_single(double value) {
  if (const std::optional<float> narrowed = narrow_to_single(value)) return *narrowed;
  record_fp_fault(FpFault::overflow);
  // The sign survives the overflow: 1e300 becomes plus infinity and -1e300 minus infinity.
  return std::signbit(value) ? -std::numeric_limits<float>::infinity()
                             : std::numeric_limits<float>::infinity();
}

}  // namespace

std::int32_t stdea(std::int32_t channel) { return ea(channel); }
const char* stdnea(std::int32_t channel) { return nea(channel); }
double stdead(std::int32_t channel) { return ead(channel); }
const char* stdnead(std::int32_t channel) { return nead(channel); }
std::int32_t stdsa(std::int32_t channel, std::int32_t level) { return sa(channel, level); }
const char* stdnsa(std::int32_t channel) { return nsa(channel); }
std::int32_t stdrsa(std::int32_t channel) { return rsa(channel); }
double stdsad(std::int32_t channel, double volts) { return sad(channel, volts); }
const char* stdnsad(std::int32_t channel) { return nsad(channel); }
double stdrsad(std::int32_t channel) { return rsad(channel); }
std::int32_t stdeb(std::int32_t channel) { return eb(channel); }
const char* stdneb(std::int32_t channel) { return neb(channel); }
std::int32_t stdsb(std::int32_t channel, std::int32_t bit) { return sb(channel, bit); }
const char* stdnsb(std::int32_t channel) { return nsb(channel); }
std::int32_t stdrsb(std::int32_t channel) { return rsb(channel); }
const char* stdtitre() { return titre(); }
const char* stddetail() { return detail(); }

double eadouble(double channel) {
  const auto n = integer_argument(channel);
  return n ? ead(*n) : refused_real;
}

const char* neadouble(double channel) {
  const auto n = integer_argument(channel);
  return n ? nead(*n) : refused_text;
}

// Only the channel is rounded; volts reaches sad as given.
double sadouble(double channel, double volts) {
  const auto n = integer_argument(channel);
  return n ? sad(*n, volts) : refused_real;
}

const char* nsadouble(double channel) {
  const auto n = integer_argument(channel);
  return n ? nsad(*n) : refused_text;
}

double rsadouble(double channel) {
  const auto n = integer_argument(channel);
  return n ? rsad(*n) : refused_real;
}

// The widening is exact, since a double holds every 32-bit integer.
double ebdouble(double channel) {
  const auto n = integer_argument(channel);
  return n ? static_cast<double>(eb(*n)) : refused_real;
}

const char* nebdouble(double channel) {
  const auto n = integer_argument(channel);
  return n ? neb(*n) : refused_text;
}

double sbdouble(double channel, double bit) {
  // The bit is converted before the channel.
  const auto b = integer_argument(bit);
  const auto n = integer_argument(channel);
  // Both conversions must succeed before sb is called, so sbdouble(3.0, NaN) returns REFUSED
  // without touching the channel.
  return n && b ? static_cast<double>(sb(*n, *b)) : refused_real;
}

const char* nsbdouble(double channel) {
  const auto n = integer_argument(channel);
  return n ? nsb(*n) : refused_text;
}

double rsbdouble(double channel) {
  const auto n = integer_argument(channel);
  return n ? static_cast<double>(rsb(*n)) : refused_real;
}

double* pead(std::int32_t channel) {
  pead_result = ead(channel);
  return &pead_result;
}

double* psad(std::int32_t channel, const double* volts) {
  if (volts == nullptr) {
    // The refusal is stored, not signalled by a null pointer, so a caller can dereference the
    // result in either case.
    psad_result = refused_real;
    return &psad_result;
  }
  // Read once, first: the double may be the host's and may change, or be
  // psad_result itself.
  const double asked = *volts;
  psad_result = sad(channel, asked);
  return &psad_result;
}

float stdeads(std::int32_t channel) { return to_single(ead(channel)); }
float stdrsas(std::int32_t channel) { return to_single(rsad(channel)); }
// Widening volts loses nothing; only the result can overflow on the way back to a single.
float stdsas(std::int32_t channel, float volts) { return to_single(sad(channel, static_cast<double>(volts))); }

}  // namespace orphy
