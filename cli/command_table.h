// The command words of the command line and what each runs.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cli/error_report.h"

namespace orphy {

enum class RowInputs { none, channel, channel_and_integer, channel_and_real, channel_and_single };
enum class ResultKind { integer, text, real, single };

// The two numbers of the command line (11 and 22 when not given).
struct RowNumbers {
  double first_number;
  double second_number;
};

struct RowOutcome {
  std::string line;               // the result line, without its CR LF
  std::optional<RunError> error;  // set instead when the run must end on a report
};

struct CommandRow {
  std::string_view word;
  RowInputs inputs;
  ResultKind result;
  // Makes the inputs (the second before the channel), calls the operation
  // and gives its line.
  RowOutcome (*run)(const RowNumbers& numbers, char decimal_separator);
};

inline constexpr std::size_t command_table_size = 37;
extern const std::array<CommandRow, command_table_size> command_table;

// The row whose word equals command_word byte for byte, or nullptr.
const CommandRow* find_command_row(std::string_view command_word);

}  // namespace orphy
