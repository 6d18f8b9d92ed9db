/*
 * Replaces the running program with the `orphy-view` in its own folder, passing on the same
 * arguments.
 */
#include "app/run_in_sibling.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/exit_codes.h"

namespace orphy::app {

int run_in_sibling(const char* what, char** argv) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto sibling = self.parent_path() / "orphy-view";
  // On success execv does not return, so the message and exit_usage below belong to failure alone.
  if (!error) execv(sibling.c_str(), argv);
  std::fprintf(stderr, "orphy: %s needs %s beside orphy: %s\n", what, sibling.c_str(), std::strerror(errno));
  return exit_usage;
}

}  // namespace orphy::app
