#include "cli/run.h"

#include "cli/command_line.h"
#include "cli/command_table.h"
#include "cli/error_report.h"
#include "cli/number_reading.h"
#include "cli/port_failure_note.h"
#include "cli/run_output.h"
#include "cli/usage_text.h"
#include "device/line_output.h"
#include "exports/identity.h"
#include "exports/port_use.h"
#include "serial/serial_port.h"

namespace orphy {

namespace {

constexpr int exit_normal = 0;
constexpr int exit_failed = 1;

// The device's own line ("dans ead") goes through the run's output, under
// the same rules as the result lines.
RunOutput* device_line_output = nullptr;

void write_device_line_to_run(std::string_view line) {
  if (line.ends_with("\r\n")) {
    line.remove_suffix(2);
    device_line_output->put(line);
    device_line_output->end_line();
  } else {
    device_line_output->put(line);
  }
}

class DeviceLineRoute {
 public:
  explicit DeviceLineRoute(RunOutput& output) {
    device_line_output = &output;
    set_line_writer(write_device_line_to_run);
  }
  ~DeviceLineRoute() {
    set_line_writer(nullptr);
    device_line_output = nullptr;
  }
  DeviceLineRoute(const DeviceLineRoute&) = delete;
  DeviceLineRoute& operator=(const DeviceLineRoute&) = delete;
};

int report(RunOutput& output, const RunError& error, std::string_view module_name) {
  if (output.put(error_heading(error, module_name)) && output.write_line(error_message_line(error))) {
    output.finish();
  }
  return exit_failed;
}

// Reads one number argument; the error that ends the run when it is none.
std::optional<RunError> read_argument(const std::string& argument, char decimal_separator, double& number) {
  const NumberReading reading = read_number(argument, decimal_separator);
  switch (reading.status) {
    case NumberStatus::number:
      number = reading.value;
      return std::nullopt;
    case NumberStatus::not_a_number:
      return RunError{ErrorKind::convert_error, code_location(&read_number), argument};
    case NumberStatus::overflow:
      break;
  }
  return RunError{ErrorKind::overflow, code_location(&read_number), {}};
}

}  // namespace

int run_command_line(const RunInputs& inputs) {
  RunOutput output(active_console());
  DeviceLineRoute device_lines(output);
  const std::vector<std::string>& arguments = inputs.arguments;

  // A port that did not open changes nothing here: a missing port reads
  // nothing and every row still answers. Only the user is told why.
  const PortOpenResult opened = open_build_port();
  note_port_opened_by_startup();
  if (!opened.ok()) note_port_failure(inputs.module_name, build_identity.port_name, opened);

  RowNumbers numbers{11.0, 22.0};
  const std::string command_word = arguments.empty() ? std::string() : upper_case_word(arguments[0]);
  // Both numbers are read before any row is looked at, so a bad number ends
  // even a run whose word uses none or matches nothing.
  if (arguments.size() >= 2) {
    if (auto error = read_argument(arguments[1], inputs.decimal_separator, numbers.first_number)) {
      return report(output, *error, inputs.module_name);
    }
  }
  if (arguments.size() >= 3) {
    if (auto error = read_argument(arguments[2], inputs.decimal_separator, numbers.second_number)) {
      return report(output, *error, inputs.module_name);
    }
  }

  if (const CommandRow* row = find_command_row(command_word)) {
    const RowOutcome outcome = row->run(numbers, inputs.decimal_separator);
    if (output.failed()) return exit_failed;
    if (outcome.error) return report(output, *outcome.error, inputs.module_name);
    if (!output.write_line(outcome.line)) return exit_failed;
  }

  port_close();

  if (arguments.empty()) {
    for (const std::string& line : usage_text(build_identity.port_number)) {
      if (!output.write_line(line)) return exit_failed;
    }
  }
  return output.finish() ? exit_normal : exit_failed;
}

}  // namespace orphy
