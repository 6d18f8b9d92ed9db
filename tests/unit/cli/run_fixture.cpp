/*
 * Runs the whole command line against a fake serial line and a fake console and gathers what came
 * out of both. The other functions build the error reports the tests expect and mask the part of a
 * real report that changes, its code location, so that the two can be compared as plain text.
 */
#include "tests/unit/cli/run_fixture.h"

#include "cli/run.h"
#include "exports/variants.h"
#include "tests/support/fake_line.h"
#include "tests/unit/cli/fake_console.h"

namespace orphy::testing {

RunRecord run_once(const RunScript& script) {
  reset_process_state();
  FakeLine line;
  FakeConsole console;
  // The reply is scheduled before the run starts, because the run does not return until it is
  // over. An empty reply leaves the box silent.
  if (!script.reply.empty()) line.arrive(script.reply, reply_delay_seconds);
  const int exit_code = run_command_line({script.arguments, script.decimal_separator, test_module_name});
  return {exit_code, console.text(), line.written(), line.open_calls, line.close_calls};
}

std::string with_location_masked(std::string output) {
  const std::string marker = " \xE0 ";
  const std::size_t at = output.find(marker);
  if (at == std::string::npos) return output;
  const std::size_t digits = at + marker.size();
  // Text that lacks eight upper-case hex digits here goes back unchanged, so a malformed report
  // fails the comparison with the expected one.
  if (digits + 8 > output.size()) return output;
  for (std::size_t i = digits; i < digits + 8; ++i) {
    const char c = output[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return output;
  }
  output.replace(digits, 8, "########");
  return output;
}

std::string expected_report(std::string_view kind, std::string_view message_line) {
  std::string report = "Exception ";
  report += kind;
  report += " dans le module ";
  report += test_module_name;
  report += " \xE0 ########.\n";
  report += message_line;
  report += "\r\n";
  return report;
}

std::string expected_convert_report(std::string_view argument) {
  std::string message = "'";
  message += argument;
  message += "' n'est pas une valeur en virgule flottante correcte.";
  return expected_report("EConvertError", message);
}

std::string expected_overflow_report() {
  // A hex escape takes all the hex digits that follow it, so in an unsplit literal the b of
  // "bordement" would join \xE9.
  return expected_report("EOverflow", "D\xE9" "bordement en virgule flottante.");
}

std::string expected_invalid_operation_report() {
  return expected_report("EInvalidOp", "Op\xE9" "ration en virgule flottante incorrecte.");
}

}  // namespace orphy::testing
