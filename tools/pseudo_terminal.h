// The box's end of the line: a pseudo-terminal whose slave the programs
// open through symbolic links.
#pragma once

#include <cstddef>
#include <string>

namespace orphy::box {

struct PseudoTerminal {
  int master = -1;
  // Kept open by the box, so that the master never sees a hang-up while no
  // program has the slave open.
  int slave = -1;
  std::string slave_path;
};

// A non-blocking master and a raw slave; error says why when it fails.
bool open_pseudo_terminal(PseudoTerminal& terminal, std::string& error);
void close_pseudo_terminal(PseudoTerminal& terminal);

// Bytes sent to the slave that no program has read yet.
std::size_t unread_by_slave(const PseudoTerminal& terminal);

// Makes `link` a symbolic link to `target`, creating its folders and
// replacing an existing link (never another kind of file). Empty on success,
// otherwise the reason.
std::string place_link(const std::string& link, const std::string& target);
// Removes `link` if it still leads to `target` (another box may have taken it).
void remove_link(const std::string& link, const std::string& target);

}  // namespace orphy::box
