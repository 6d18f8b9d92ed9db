// Standard output as the front end sees it. Tests install a fake console.
#pragma once

#include <string_view>

namespace orphy {

struct ConsoleBackend {
  // A console (character device) gets every line at its end; anything else
  // gets the output in 128-byte blocks.
  bool (*is_character_device)();
  // Writes every byte; false when the system refuses any of them.
  bool (*write)(std::string_view bytes);
};

const ConsoleBackend& platform_console();

// Tests install a fake; nullptr restores the platform console.
void set_console(const ConsoleBackend* console);
const ConsoleBackend& active_console();

// Once at start-up: a reader that goes away must show as a failed write.
void prepare_console();

}  // namespace orphy
