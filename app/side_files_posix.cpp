/*
 * Does the side-file work with POSIX calls. Functions that can fail copy errno into `reason` at
 * once, before another call can change it.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/side_files.h"

namespace orphy::app::side_files {

int make_unique_file(const std::string& stem, std::string& made, int& reason) {
  // mkstemp overwrites the six X in place, so the pattern then holds the real name.
  std::string pattern = stem + "XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    reason = errno;
    return -1;
  }
  made = pattern;
  return fd;
}

// mkstemp makes the file 0600.
void give_usual_permissions(int fd) {
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

bool is_special(const std::string& path) {
  struct stat facts {};
  return stat(path.c_str(), &facts) == 0 && !S_ISREG(facts.st_mode);
}

int open_in_place(const std::string& path, int& reason) {
  // Without O_CREAT a missing file is an error.
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) reason = errno;
  return fd;
}

std::string link_target(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ignored);
  // Renaming over a link would replace the link itself, so its target is returned.
  if (!ignored && std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored))) return resolved.string();
  return path;
}

bool replace(const std::string& from, const std::string& to, int& reason) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  reason = errno;
  return false;
}

void remove_file(const std::string& path) { unlink(path.c_str()); }

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

bool error_is_terminal() { return isatty(STDERR_FILENO) != 0; }

bool someone_at_a_terminal() { return isatty(STDIN_FILENO) && isatty(STDERR_FILENO); }

}  // namespace orphy::app::side_files
