#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/exit_codes.h"
#include "app/live_view_start.h"

namespace orphy::app {

int start_live_view(RecordRequest&, const ViewOptions&, char** argv) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto sibling = self.parent_path() / "orphy-view";
  if (!error) execv(sibling.c_str(), argv);
  std::fprintf(stderr, "orphy record: --view needs %s beside orphy: %s\n", sibling.c_str(), std::strerror(errno));
  return exit_usage;
}

// The view runs in the sibling, never in this process.
void linger_live_view() {}

}  // namespace orphy::app
