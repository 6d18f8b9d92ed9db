// A box that answers anything, in any pieces, at any time: the scripted line
// brings the bytes to read_reply_value, ead, eb or ea, then the name texts
// read what was collected.
//
// Input: operation byte, channel byte, name-channel byte, then pieces, each
// a delay byte (8 ms steps after the previous piece), a length byte and that
// many bytes.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "device/analog_inputs.h"
#include "device/binary_channels.h"
#include "device/device_state.h"
#include "device/exchange.h"
#include "device/fp_fault.h"
#include "device/line_output.h"
#include "device/values.h"
#include "tests/fuzz/decimal_oracle.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_line.h"

namespace {

using orphy::testing::FakeLine;

enum class Operation { read_reply_value, ead, eb, ea };

constexpr double piece_step_seconds = 0.008;
constexpr double reply_limit = 1.0;
constexpr double ead_eb_pause = 0.1;
constexpr double ea_delay = 0.2;
constexpr double slack = 0.001;  // the waits' last small quantum
constexpr long double volts_at_full_scale[8] = {5.0L, 5.0L, 5.0L, 5.0L, 0.1L, 0.1L, 1.0L, 2.0L};

struct Script {
  Operation operation = Operation::read_reply_value;
  std::int32_t channel = 0;
  std::int32_t name_channel = 0;
  std::string stream;               // every byte the box sends, in order
  std::vector<double> arrival;      // seconds after the start, per byte
};

Script decode(const std::uint8_t* data, std::size_t size) {
  Script script;
  if (size < 3) return script;
  script.operation = static_cast<Operation>(data[0] % 4);
  // Mostly the channels around the accepted ones; the rest are refused alike.
  script.channel = static_cast<std::int32_t>(data[1] % 12) - 2;
  script.name_channel = static_cast<std::int32_t>(data[2] % 12) - 2;
  double at = 0;
  for (std::size_t i = 3; i + 1 < size;) {
    at += data[i] * piece_step_seconds;
    const std::size_t length = std::min<std::size_t>(data[i + 1], size - (i + 2));
    script.stream.append(reinterpret_cast<const char*>(data) + i + 2, length);
    script.arrival.insert(script.arrival.end(), length, at);
    i += 2 + length;
  }
  return script;
}

std::string device_lines;
void keep_device_line(std::string_view line) { device_lines += line; }

// Bytes of the stream that have arrived by `at` on the line's clock, compared
// as the line compares them.
std::size_t arrived_by(const Script& script, double start, double at) {
  std::size_t count = 0;
  while (count < script.arrival.size() && start + script.arrival[count] <= at) ++count;
  return count;
}

bool has_cr(std::string_view text) { return text.find('\r') != std::string_view::npos; }

std::string number_characters(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (c == '+' || c == '-' || c == '.' || c == '/' || (c >= '0' && c <= '9')) kept += c;
  }
  return kept;
}

// What a reply collection must give, by the oracle.
struct Expected {
  enum class Kind { exact, value, overflow, edge } kind;
  double value;
};

Expected expected_reply(std::string_view reply) {
  if (!has_cr(reply)) return {Expected::Kind::exact, orphy::NO_TERMINATOR_BASE - static_cast<double>(reply.size())};
  const auto c_text = orphy::fuzz::reply_number_for_strtod(number_characters(reply));
  if (!c_text) return {Expected::Kind::exact, static_cast<double>(orphy::BAD_NUMBER)};
  if (orphy::fuzz::at_the_overflow_edge(*c_text)) return {Expected::Kind::edge, 0};
  const double value = orphy::fuzz::strtod_value(*c_text);
  if (std::isinf(value)) return {Expected::Kind::overflow, static_cast<double>(orphy::BAD_NUMBER)};
  return {Expected::Kind::value, value};
}

void check_fault(const Expected& expected) {
  const orphy::FpFault fault = orphy::take_fp_fault();
  if (expected.kind == Expected::Kind::edge) return;
  FUZZ_CHECK((fault == orphy::FpFault::overflow) == (expected.kind == Expected::Kind::overflow));
}

// The mended integer reading of ea, as a longest-prefix rule on the digit run.
std::int32_t integer_reading(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return 0;
  const bool negative = text[at] == '-';
  if (text[at] == '-' || text[at] == '+') ++at;
  std::string run;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') run += text[at++];
  run.erase(0, std::min(run.size(), run.find_first_not_of('0')));
  std::string kept = run.substr(0, 10);
  if (kept.size() == 10 && kept > (negative ? "2147483648" : "2147483647")) kept.pop_back();
  const long long magnitude = kept.empty() ? 0 : std::stoll(kept);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string name_text(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  return std::string(text.substr(0, orphy::name_buffer_size - 1));
}

void check_name_buffer_terminated() {
  FUZZ_CHECK(std::memchr(orphy::name_buffer(), '\0', orphy::name_buffer_size) != nullptr);
}

void check_name_texts(std::int32_t channel, const std::string& reply) {
  const char* const nea_text = orphy::nea(channel);
  check_name_buffer_terminated();
  FUZZ_CHECK(orphy::name_buffer() == name_text(reply));
  const bool analog = channel >= 0 && channel <= 7;
  FUZZ_CHECK(analog ? nea_text == orphy::name_buffer() : (nea_text != orphy::name_buffer() && *nea_text == '\0'));

  const std::string before = orphy::name_buffer();
  const char* const neb_text = orphy::neb(channel);
  check_name_buffer_terminated();
  if (analog) {
    FUZZ_CHECK(orphy::name_buffer() == name_text("Entr\xE9" "e binaire " + std::to_string(channel) + reply));
  } else {
    FUZZ_CHECK(orphy::name_buffer() == before);
  }
  const bool binary = channel >= 0 && channel <= 5;
  FUZZ_CHECK(binary ? neb_text == orphy::name_buffer() : (neb_text != orphy::name_buffer() && *neb_text == '\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orphy::fuzz::current_input = std::string_view(reinterpret_cast<const char*>(data), size);
  const Script script = decode(data, size);

  orphy::reset_device_state();
  device_lines.clear();
  orphy::set_line_writer(keep_device_line);
  FakeLine line;
  const double start = line.now();
  for (std::size_t i = 0; i < script.stream.size();) {
    std::size_t end = i;
    while (end < script.stream.size() && script.arrival[end] == script.arrival[i]) ++end;
    line.arrive(script.stream.substr(i, end - i), script.arrival[i]);
    i = end;
  }

  const std::int32_t n = script.channel;
  double real_result = 0;
  std::int32_t integer_result = 0;
  std::string command;
  switch (script.operation) {
    case Operation::read_reply_value:
      real_result = orphy::read_reply_value();
      break;
    case Operation::ead:
      real_result = orphy::ead(n);
      command = std::string("XEA ") + orphy::channel_character(n) + '\r';
      break;
    case Operation::eb:
      integer_result = orphy::eb(n);
      command = std::string("XEBIT ") + orphy::channel_character(n) + '\r';
      break;
    case Operation::ea:
      integer_result = orphy::ea(n);
      command = std::string("XEA ") + orphy::channel_character(n) + '\r';
      break;
  }
  orphy::set_line_writer(nullptr);
  const double took = line.now() - start;

  // Every byte read came off the line in order: nothing lost, nothing twice.
  std::string before_command, after_command;
  std::vector<const FakeLine::Event*> reads_after_command;
  // read_reply_value alone sends nothing: everything it reads is the reply.
  double command_at = start;
  bool command_sent = script.operation == Operation::read_reply_value;
  for (const FakeLine::Event& event : line.events()) {
    if (event.kind == FakeLine::Event::Kind::write) {
      FUZZ_CHECK(!command_sent);
      command_sent = true;
      command_at = event.at;
    } else if (command_sent) {
      after_command += event.bytes;
      reads_after_command.push_back(&event);
    } else {
      before_command += event.bytes;
    }
  }
  FUZZ_CHECK(line.written() == command);
  FUZZ_CHECK(script.stream.starts_with(before_command + after_command));
  // Draining takes all that waits when the command goes out.
  if (!command.empty()) FUZZ_CHECK(before_command.size() == arrived_by(script, start, command_at));

  const bool collects =
      script.operation == Operation::read_reply_value ||
      (script.operation == Operation::ead && n >= 0 && n <= 7) || (script.operation == Operation::eb && n >= 0 && n <= 5);

  if (collects) {
    const std::string& reply = orphy::last_reply();
    FUZZ_CHECK(reply == after_command);
    FUZZ_CHECK(took <= (script.operation == Operation::read_reply_value ? 0 : ead_eb_pause) + reply_limit + slack);
    if (script.operation != Operation::read_reply_value) FUZZ_CHECK(command_at - start > ead_eb_pause);
    if (has_cr(reply)) {
      // Collection ends at the read that brings the first CR.
      for (std::size_t i = 0; i + 1 < reads_after_command.size(); ++i) FUZZ_CHECK(!has_cr(reads_after_command[i]->bytes));
      FUZZ_CHECK(has_cr(reads_after_command.back()->bytes));
    } else {
      // Without a CR the whole second is collected.
      FUZZ_CHECK(before_command.size() + reply.size() >= arrived_by(script, start, command_at + reply_limit - 1e-9));
    }
    // The collection announces itself in name_buffer.
    FUZZ_CHECK(std::string_view(orphy::name_buffer()) == std::string(8, '\xE0'));

    const Expected expected = expected_reply(reply);
    check_fault(expected);
    if (script.operation == Operation::read_reply_value) {
      if (expected.kind == Expected::Kind::value) FUZZ_CHECK(orphy::fuzz::agrees_with_strtod(real_result, expected.value));
      else if (expected.kind != Expected::Kind::edge) FUZZ_CHECK(real_result == expected.value);
    } else if (script.operation == Operation::ead) {
      // Scaled like a reading, failure values included.
      if (expected.kind != Expected::Kind::edge) {
        const long double factor = volts_at_full_scale[n];
        const long double reading = static_cast<long double>(real_result) * 255.0L / factor;
        const long double difference = std::fabs(reading - expected.value);
        FUZZ_CHECK(difference <= 1e-12L * std::fabs(expected.value) + 255.0L / factor * 4 * DBL_TRUE_MIN);
      }
    } else {
      if (expected.kind == Expected::Kind::exact || expected.kind == Expected::Kind::overflow) {
        FUZZ_CHECK(integer_result == expected.value);
      } else if (expected.kind == Expected::Kind::value) {
        if (std::fabs(expected.value) < 2147483647.0) FUZZ_CHECK(std::fabs(integer_result - expected.value) <= 0.5 + 1e-9);
        // No 64-bit integer holds it: the bad-number value.
        if (std::fabs(expected.value) >= 9.3e18) FUZZ_CHECK(integer_result == orphy::BAD_NUMBER);
      }
    }
    check_name_texts(script.name_channel, reply);
    return 0;
  }

  switch (script.operation) {
    case Operation::ea:
      if (n >= 0 && n <= 7) {
        // One read, once the 0.2 s have passed, of all that waits then.
        FUZZ_CHECK(reads_after_command.size() <= 1);
        FUZZ_CHECK(took > ea_delay && took <= ea_delay + slack);
        if (!reads_after_command.empty()) {
          const FakeLine::Event& read = *reads_after_command.front();
          FUZZ_CHECK(read.at - command_at > ea_delay);
          const std::size_t waiting = arrived_by(script, start, read.at) - before_command.size();
          FUZZ_CHECK(read.bytes.size() == std::min<std::size_t>(waiting, 255));
        } else {
          FUZZ_CHECK(arrived_by(script, start, line.now()) == before_command.size());
        }
        FUZZ_CHECK(integer_result == integer_reading(std::string_view(after_command).substr(0, 10)));
      } else {
        FUZZ_CHECK(integer_result == orphy::REFUSED);
        FUZZ_CHECK(reads_after_command.empty() && command_at == line.now());
      }
      // ea leaves the collected reply and the names alone.
      FUZZ_CHECK(orphy::last_reply().empty());
      FUZZ_CHECK(orphy::name_buffer()[0] == '\0');
      break;
    case Operation::ead:
      FUZZ_CHECK(real_result == orphy::REFUSED);
      FUZZ_CHECK(device_lines == "dans ead\r\n");
      FUZZ_CHECK(reads_after_command.empty());
      break;
    case Operation::eb:
      FUZZ_CHECK(integer_result == orphy::REFUSED);
      FUZZ_CHECK(reads_after_command.empty());
      break;
    case Operation::read_reply_value:
      break;
  }
  FUZZ_CHECK(orphy::take_fp_fault() == orphy::FpFault::none);
  check_name_texts(script.name_channel, orphy::last_reply());
  return 0;
}
