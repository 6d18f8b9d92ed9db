/*
 * Sets up and tears down the pseudo-terminal and the symbolic links that lead to it. Opening fills
 * in the master, then the slave path, then the slave, and a failure at any step closes what was
 * opened. The slave path is known only after a successful open, so links to it come later. Links
 * are replaced and removed with checks that spare other files.
 */
#include "tools/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace orphy::box {
namespace {

std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool open_pseudo_terminal(PseudoTerminal& terminal, std::string& error) {
  terminal.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal.master < 0) {
    error = system_error("posix_openpt");
    return false;
  }
  std::array<char, 128> name{};
  if (grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0 ||
      ptsname_r(terminal.master, name.data(), name.size()) != 0) {
    // The reason is taken before closing, since close may overwrite errno.
    error = system_error("pseudo-terminal slave");
    close_pseudo_terminal(terminal);
    return false;
  }
  terminal.slave_path = name.data();
  terminal.slave = open(name.data(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios raw{};
  if (terminal.slave < 0 || tcgetattr(terminal.slave, &raw) != 0) {
    error = system_error(name.data());
    close_pseudo_terminal(terminal);
    return false;
  }
  // Raw at the line's speed before any program comes, so that nothing the
  // box sends is changed on the way (no CR to LF, no echo).
  cfmakeraw(&raw);
  // CLOCAL ignores modem control lines and CREAD enables receiving.
  raw.c_cflag |= CLOCAL | CREAD;
  // With VMIN and VTIME both 0, a read returns at once with whatever is there, even nothing.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  cfsetispeed(&raw, B9600);
  cfsetospeed(&raw, B9600);
  if (tcsetattr(terminal.slave, TCSANOW, &raw) != 0 ||
      fcntl(terminal.master, F_SETFL, fcntl(terminal.master, F_GETFL) | O_NONBLOCK) != 0) {
    error = system_error(name.data());
    close_pseudo_terminal(terminal);
    return false;
  }
  return true;
}

void close_pseudo_terminal(PseudoTerminal& terminal) {
  if (terminal.slave >= 0) close(terminal.slave);
  if (terminal.master >= 0) close(terminal.master);
  // The -1 marks both ends as closed, so a second call does nothing and the unread count becomes
  // 0.
  terminal.slave = terminal.master = -1;
}

std::size_t unread_by_slave(const PseudoTerminal& terminal) {
  int count = 0;
  if (terminal.slave < 0 || ioctl(terminal.slave, FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<std::size_t>(count);
}

std::string place_link(const std::string& link, const std::string& target) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path path(link);
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), error);
    if (error) return "cannot create the folder of " + link + ": " + error.message();
  }
  // lstat looks at the link itself, so a link whose target is gone still counts as a link and can
  // be replaced.
  struct stat existing{};
  if (lstat(link.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode))
    return "cannot link " + link + ": it exists and is not a symbolic link";
  // A new link renamed over the old one: a program never finds the path missing.
  const std::string fresh = link + ".orphy-box-" + std::to_string(getpid());
  // Clears a leftover of the same name, which would make symlink fail. The process id keeps boxes
  // running side by side from sharing this name.
  unlink(fresh.c_str());
  if (symlink(target.c_str(), fresh.c_str()) != 0) return system_error(("cannot link " + link).c_str());
  if (rename(fresh.c_str(), link.c_str()) != 0) {
    const std::string reason = system_error(("cannot link " + link).c_str());
    unlink(fresh.c_str());
    return reason;
  }
  return {};
}

void remove_link(const std::string& link, const std::string& target) {
  std::error_code error;
  // A missing path or one that is not a link sets error, and nothing is removed.
  if (std::filesystem::read_symlink(link, error) == target && !error) unlink(link.c_str());
}

}  // namespace orphy::box
