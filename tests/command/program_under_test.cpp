#include "tests/command/program_under_test.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace orphy::command_tests {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The prefix's COM port that the tests use (COM12: Windows opens it only
// as \\.\COM12, which orphy.exe must do for its user), and the link it
// follows, in the folder scripts/wine-prefix maps the prefix's ports to.
std::string wine_port() {
  const std::string chosen = variable("ORPHY_WINE_PORT");
  return chosen.empty() ? "COM12" : chosen;
}

bool is_box_link(const std::string& path) {
  std::error_code ignored;
  return !path.empty() && path[0] == '/' && std::filesystem::is_symlink(path, ignored);
}

// Points the prefix's port at the box's link and names the port.
std::string port_leading_to(const std::string& link) {
  const std::string port = wine_port();
  std::string lower = port;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string place = variable("ORPHY_WINE_PORTS") + "/" + lower;
  std::error_code ignored;
  std::filesystem::remove(place, ignored);
  std::filesystem::create_symlink(link, place, ignored);
  return port;
}

}  // namespace

bool under_wine() { return !variable("ORPHY_WINE_PROGRAM").empty(); }

std::vector<std::string> program_command() {
  if (!under_wine()) return {ORPHY_PROGRAM};
  return {variable("ORPHY_WINE"), variable("ORPHY_WINE_PROGRAM")};
}

std::vector<std::string> arguments_for_program(std::vector<std::string> args) {
  if (!under_wine()) return args;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--port" && is_box_link(args[i + 1])) args[i + 1] = port_leading_to(args[i + 1]);
  return args;
}

std::vector<std::string> environment_for_program(std::vector<std::string> variables) {
  if (!under_wine()) return variables;
  const std::string port = "ORPHY_PORT=";
  for (std::string& entry : variables)
    if (entry.rfind(port, 0) == 0 && is_box_link(entry.substr(port.size())))
      entry = port + port_leading_to(entry.substr(port.size()));
  return variables;
}

std::string port_for_program(const std::string& link) {
  return under_wine() && is_box_link(link) ? port_leading_to(link) : link;
}

}  // namespace orphy::command_tests
