#include "device/line_output.h"

#include <cstdio>

namespace orphy {

namespace {

void write_to_stdout(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

constinit LineWriter installed_writer = nullptr;

}  // namespace

void set_line_writer(LineWriter writer) { installed_writer = writer; }

void write_device_line(std::string_view line_with_crlf) {
  (installed_writer ? installed_writer : write_to_stdout)(line_with_crlf);
}

}  // namespace orphy
