#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/lab/browser_opener.h"

extern char** environ;

namespace orphy::lab {

// xdg-open, or the program ORPHY_BROWSER names (a user's own choice).
std::string open_in_browser(const std::string& url) {
  const char* chosen = std::getenv("ORPHY_BROWSER");
  const std::string opener = chosen && *chosen ? chosen : "xdg-open";
  std::string argument = url;
  char* argv[] = {const_cast<char*>(opener.c_str()), argument.data(), nullptr};
  pid_t pid = 0;
  if (const int error = posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ); error != 0)
    return "cannot start " + opener + ": " + std::strerror(error);
  // The opener hands the page to the browser and ends; its exit is awaited
  // on a thread of its own so that no zombie stays.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace orphy::lab
