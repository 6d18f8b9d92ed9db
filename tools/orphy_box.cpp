// orphy-box: the Orphy GTS box played on a pseudo-terminal, for the demo,
// the end-to-end tests and the benchmarks.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/box_options.h"
#include "tools/box_session.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const orphy::box::ParsedOptions parsed = orphy::box::parse_box_options(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "orphy-box: %s\nTry 'orphy-box --help'.\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(orphy::box::box_usage().c_str(), stdout);
    return 0;
  }
  return orphy::box::run_box(parsed.options);
}
