// How a case runs one of the five programs: natively, or the Windows build
// under Wine, in a locale whose decimal separator is a point or a comma; and
// the texts the programs are expected to print.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/child_process.h"

namespace orphy::e2e {

enum class Platform { native, wine };
enum class Separator { point, comma };

std::string name_of(Platform platform);    // "native", "wine"
std::string name_of(Separator separator);  // "point", "comma"

// Empty when the platform can run here; otherwise why not (for GTEST_SKIP).
std::string unavailable(Platform platform);

// Empty unless the Wine cases run in the ia32 VM (ORPHY_IA32_VM=1, see
// scripts/ia32-vm) and `platform` is Wine; then why the case cannot mean
// anything there, `reason`, for GTEST_SKIP.
std::string not_in_ia32_vm(Platform platform, const std::string& reason);

// The path where the program of build `port` opens its port on `platform`.
std::string port_link(Platform platform, int port);

// The program file name the error reports name.
std::string module_name(Platform platform, int port);

// How sondrel_orphy<port> is started with `args` on `platform`.
struct DriverCommand {
  std::vector<std::string> argv;
  std::vector<std::string> environment;
};
DriverCommand driver_command(Platform platform, int port, Separator separator,
                             const std::vector<std::string>& args);

// Runs sondrel_orphy<port> with `args` (the program name is added).
ChildResult run_driver(Platform platform, int port, Separator separator,
                       const std::vector<std::string>& args);

// "{d}" stands for the decimal separator in expected texts and arguments.
std::string localize(const std::string& text, Separator separator);
std::vector<std::string> localize(std::vector<std::string> texts, Separator separator);

// The five lines printed without arguments, for build `port`.
std::string usage_text(int port);

// A whole error report with "XXXXXXXX" for the code location.
std::string error_report(Platform platform, int port, const std::string& kind,
                         const std::string& message);
std::string convert_error(const std::string& text);  // EConvertError
std::string overflow_error();                        // EOverflow
std::string invalid_op_error();                      // EInvalidOp
// The report with its eight hexadecimal digits replaced by "XXXXXXXX" when
// they are exactly eight upper-case hexadecimal digits; otherwise unchanged,
// so a malformed location fails the comparison.
std::string mask_code_location(std::string output);

// Bytes made readable in failure messages: \r, \n, \xHH.
std::string visible(const std::string& bytes);

}  // namespace orphy::e2e
