// How one row of the command table is made from an operation: the
// operation's type alone decides the inputs it gets and how its result is
// printed, so the table itself stays a plain list of words and operations.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "cli/command_table.h"
#include "cli/integer_input.h"
#include "cli/real_format.h"
#include "device/extended_math.h"
#include "device/fp_fault.h"

namespace orphy::command_rows {

inline std::optional<RunError> make_input(double number, std::int32_t& input) {
  const std::optional<std::int32_t> converted = integer_input(number);
  if (!converted) return RunError{ErrorKind::invalid_operation, code_location(&integer_input), {}};
  input = *converted;
  return std::nullopt;
}

inline std::optional<RunError> make_input(double number, double& input) {
  input = number;
  return std::nullopt;
}

inline std::optional<RunError> make_input(double number, float& input) {
  const std::optional<float> narrowed = narrow_to_single(number);
  if (!narrowed) return RunError{ErrorKind::overflow, code_location(&narrow_to_single), {}};
  input = *narrowed;
  return std::nullopt;
}

inline RowOutcome result_line(std::int32_t result, std::uint32_t, char) { return {std::to_string(result), {}}; }

inline RowOutcome result_line(const char* result, std::uint32_t, char) { return {result ? result : "", {}}; }

inline RowOutcome result_line(double result, std::uint32_t, char decimal_separator) {
  return {format_real(result, decimal_separator), {}};
}

// Printed as the double of the same value, so it shows the single's digits.
inline RowOutcome result_line(float result, std::uint32_t location, char decimal_separator) {
  if (std::isinf(result)) return {{}, RunError{ErrorKind::overflow, location, {}}};
  return {format_real(static_cast<double>(result), decimal_separator), {}};
}

// Calls the operation and turns its result, or the condition it met, into
// the row's outcome.
template <typename Function, typename... Inputs>
RowOutcome call_and_print(Function* operation, char decimal_separator, Inputs... inputs) {
  const std::uint32_t location = code_location(operation);
  take_fp_fault();  // nothing from before the call is this call's fault
  const auto result = operation(inputs...);
  switch (take_fp_fault()) {
    case FpFault::overflow:
      return {{}, RunError{ErrorKind::overflow, location, {}}};
    case FpFault::invalid_operation:
      return {{}, RunError{ErrorKind::invalid_operation, location, {}}};
    case FpFault::none:
      break;
  }
  return result_line(result, location, decimal_separator);
}

template <typename Result>
RowOutcome run_operation(Result (*operation)(), const RowNumbers&, char decimal_separator) {
  return call_and_print(operation, decimal_separator);
}

template <typename Result>
RowOutcome run_operation(Result (*operation)(std::int32_t), const RowNumbers& numbers, char decimal_separator) {
  std::int32_t channel = 0;
  if (auto error = make_input(numbers.first_number, channel)) return {{}, error};
  return call_and_print(operation, decimal_separator, channel);
}

// The value comes first: a run whose value and channel are both unusable
// reports the value.
template <typename Result, typename Value>
RowOutcome run_operation(Result (*operation)(std::int32_t, Value), const RowNumbers& numbers,
                         char decimal_separator) {
  Value value{};
  if (auto error = make_input(numbers.second_number, value)) return {{}, error};
  std::int32_t channel = 0;
  if (auto error = make_input(numbers.first_number, channel)) return {{}, error};
  return call_and_print(operation, decimal_separator, channel, value);
}

template <auto operation>
RowOutcome run_row(const RowNumbers& numbers, char decimal_separator) {
  return run_operation(operation, numbers, decimal_separator);
}

template <typename Result>
constexpr ResultKind result_kind() {
  if constexpr (std::is_same_v<Result, std::int32_t>) return ResultKind::integer;
  if constexpr (std::is_same_v<Result, const char*>) return ResultKind::text;
  if constexpr (std::is_same_v<Result, double>) return ResultKind::real;
  if constexpr (std::is_same_v<Result, float>) return ResultKind::single;
}

template <typename... Inputs>
constexpr RowInputs row_inputs() {
  using Shape = void (*)(Inputs...);
  if constexpr (std::is_same_v<Shape, void (*)()>) return RowInputs::none;
  if constexpr (std::is_same_v<Shape, void (*)(std::int32_t)>) return RowInputs::channel;
  if constexpr (std::is_same_v<Shape, void (*)(std::int32_t, std::int32_t)>) return RowInputs::channel_and_integer;
  if constexpr (std::is_same_v<Shape, void (*)(std::int32_t, double)>) return RowInputs::channel_and_real;
  if constexpr (std::is_same_v<Shape, void (*)(std::int32_t, float)>) return RowInputs::channel_and_single;
}

template <typename Result, typename... Inputs>
constexpr CommandRow make_row(std::string_view word, Result (*)(Inputs...), RowOutcome (*run)(const RowNumbers&, char)) {
  return {word, row_inputs<Inputs...>(), result_kind<Result>(), run};
}

template <auto operation>
constexpr CommandRow row(std::string_view word) {
  return make_row(word, operation, &run_row<operation>);
}

}  // namespace orphy::command_rows
