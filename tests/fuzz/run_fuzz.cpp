// Whole runs of the program on the fake line and a fake standard output:
// any command line, any reply, either separator, a console or a file, and
// standard output refusing writes from any point on. A run ends with exit
// code 0 and its lines, or exit code 1 and an error report (or after a
// refused write); nothing is written after a refused write.
//
// Input: flags byte (bit 0: comma separator; bit 1: a console; bits 2-7: the
// first refused write, 63 for none), reply delay byte (10 ms steps), reply
// length byte, the reply, then the whole command line (program name first).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/run.h"
#include "exports/variants.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_line.h"

namespace {

constexpr std::size_t never = 63;
constexpr const char* module_name = "sondrel_orphy2";

struct FakeOutput {
  bool character_device = false;
  std::size_t first_refused = never;
  std::size_t attempts = 0;
  std::size_t attempts_after_refusal = 0;
  bool refused = false;
  std::string text;
};

FakeOutput* output = nullptr;

const orphy::ConsoleBackend fake_console{
    [] { return output->character_device; },
    [](std::string_view bytes) {
      if (output->refused) ++output->attempts_after_refusal;
      if (output->attempts++ >= output->first_refused) {
        output->refused = true;
        return false;
      }
      output->text += bytes;
      return true;
    },
};

std::string usage_text() {
  return "pilote executable pour Orphy GTS\r\n"
         "sur la voie serie com2: de dos-windows\r\n"
         "utiliser la syntaxe :\r\n"
         "./nompilote ead 0   pour mesure sur la voie 0\r\n"
         "./nompilote detail pour avoir des details sur le pilote\r\n";
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// "Exception <kind> dans le module <name> à <8 hex digits>." LF, the
// message with its full stop, CR LF.
void check_report(std::string_view text, const std::vector<std::string>& arguments) {
  const std::string_view heading_start = "Exception ";
  FUZZ_CHECK(text.starts_with(heading_start));
  const std::size_t kind_end = text.find(' ', heading_start.size());
  FUZZ_CHECK(kind_end != std::string_view::npos);
  const std::string_view kind = text.substr(heading_start.size(), kind_end - heading_start.size());
  const std::string module = std::string(" dans le module ") + module_name + " \xE0 ";
  FUZZ_CHECK(text.substr(kind_end).starts_with(module));
  const std::size_t location = kind_end + module.size();
  FUZZ_CHECK(text.size() > location + 10);
  for (std::size_t i = location; i < location + 8; ++i) FUZZ_CHECK(is_hex_digit(text[i]));
  FUZZ_CHECK(text.substr(location + 8, 2) == ".\n");
  const std::string_view message = text.substr(location + 10);

  if (kind == "EConvertError") {
    // It names the second or the third argument as typed.
    bool named = false;
    for (std::size_t i = 1; i < arguments.size() && i <= 2; ++i) {
      named = named || message == "'" + arguments[i] + "' n'est pas une valeur en virgule flottante correcte.\r\n";
    }
    FUZZ_CHECK(named);
  } else if (kind == "EOverflow") {
    FUZZ_CHECK(message == "D\xE9" "bordement en virgule flottante.\r\n");
  } else {
    FUZZ_CHECK(kind == "EInvalidOp");
    FUZZ_CHECK(message == "Op\xE9" "ration en virgule flottante incorrecte.\r\n");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  orphy::fuzz::current_input = std::string_view(reinterpret_cast<const char*>(data), size);
  const char separator = (data[0] & 1) != 0 ? ',' : '.';
  FakeOutput fake;
  fake.character_device = (data[0] & 2) != 0;
  fake.first_refused = data[0] >> 2;
  const double reply_delay = data[1] * 0.01;
  const std::size_t reply_length = std::min<std::size_t>(data[2], size - 3);
  const std::string reply(reinterpret_cast<const char*>(data) + 3, reply_length);
  const std::string_view line(reinterpret_cast<const char*>(data) + 3 + reply_length, size - 3 - reply_length);
  const std::vector<std::string> arguments = orphy::split_command_line(line);

  orphy::reset_process_state();
  orphy::testing::FakeLine port;
  if (!reply.empty()) port.arrive(reply, reply_delay);
  output = &fake;
  orphy::set_console(&fake_console);
  const int exit_code = orphy::run_command_line({arguments, separator, module_name});
  orphy::set_console(nullptr);
  output = nullptr;

  FUZZ_CHECK(exit_code == 0 || exit_code == 1);
  FUZZ_CHECK(fake.attempts_after_refusal == 0);
  FUZZ_CHECK(port.open_calls == 1 && port.close_calls <= 1);
  // One operation at most: a read's pause and its second, or ea's 0.2 s.
  FUZZ_CHECK(port.elapsed() <= 1.2);
  for (const std::string& command : port.writes()) FUZZ_CHECK(command.size() <= 10);

  if (fake.refused) return 0;  // whatever went out before, nothing after
  std::string_view text = fake.text;
  if (exit_code == 1) {
    // ead's own line may come before a report.
    if (text.starts_with("dans ead\r\n")) text.remove_prefix(10);
    check_report(text, arguments);
    FUZZ_CHECK(port.close_calls == 0);
    return 0;
  }
  FUZZ_CHECK(port.close_calls == 1);
  if (arguments.empty()) {
    FUZZ_CHECK(text == usage_text());
    return 0;
  }
  // At most ead's own line and the result line; nothing for an unknown word.
  if (text.starts_with("dans ead\r\n")) text.remove_prefix(10);
  if (text.empty()) return 0;
  FUZZ_CHECK(text.ends_with("\r\n"));
  FUZZ_CHECK(text.find('\n') == text.size() - 1);
  return 0;
}
