// The variants of the export table as plain functions: each converts its
// arguments, calls exactly one operation and converts its result. The win32
// glue gives them their calling conventions; the command table calls them
// directly on every build.
#pragma once

#include <cstdint>

namespace orphy {

// std family: arguments and results pass unchanged.
std::int32_t stdea(std::int32_t channel);
const char* stdnea(std::int32_t channel);
double stdead(std::int32_t channel);
const char* stdnead(std::int32_t channel);
std::int32_t stdsa(std::int32_t channel, std::int32_t level);
const char* stdnsa(std::int32_t channel);
std::int32_t stdrsa(std::int32_t channel);
double stdsad(std::int32_t channel, double volts);
const char* stdnsad(std::int32_t channel);
double stdrsad(std::int32_t channel);
std::int32_t stdeb(std::int32_t channel);
const char* stdneb(std::int32_t channel);
std::int32_t stdsb(std::int32_t channel, std::int32_t bit);
const char* stdnsb(std::int32_t channel);
std::int32_t stdrsb(std::int32_t channel);
const char* stdtitre();
const char* stddetail();

// Double families (pascal and stdcall share these): every argument a double;
// a double standing for an integer is rounded half-even, low 32 bits kept.
double eadouble(double channel);
const char* neadouble(double channel);
double sadouble(double channel, double volts);
const char* nsadouble(double channel);
double rsadouble(double channel);
double ebdouble(double channel);
const char* nebdouble(double channel);
double sbdouble(double channel, double bit);
const char* nsbdouble(double channel);
double rsbdouble(double channel);

// Pointer variants and the results they point at.
extern double pead_result;
extern double psad_result;
double* pead(std::int32_t channel);
double* psad(std::int32_t channel, const double* volts);

// Single-precision variants of the command line. A result too large for a
// single is recorded as an overflow fault (device/fp_fault.h).
float stdeads(std::int32_t channel);
float stdrsas(std::int32_t channel);
float stdsas(std::int32_t channel, float volts);

// Every piece of process-wide state back to its start value: the port
// configuration, the exchange and channel state, the pointer results, who
// opened the port, a fault left pending.
void reset_process_state();

}  // namespace orphy
