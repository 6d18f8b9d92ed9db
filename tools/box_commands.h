// The commands the box understands, cut from the byte stream at each CR.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orphy::box {

enum class CommandKind { read_analog, read_binary, set_level, set_output, clear_output, unknown };

struct BoxCommand {
  CommandKind kind = CommandKind::unknown;
  char channel = 0;        // read and output commands
  std::string level;       // set_level: the text after "XSA "
  std::string line;        // the command as received, without its CR
};

BoxCommand classify_command(std::string_view line);

inline bool is_read_command(const BoxCommand& c) {
  return c.kind == CommandKind::read_analog || c.kind == CommandKind::read_binary;
}

// Collects bytes and hands out each line that a CR has ended.
class CommandSplitter {
 public:
  std::vector<std::string> feed(std::string_view bytes);

 private:
  std::string partial_;
};

}  // namespace orphy::box
