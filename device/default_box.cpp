// The process's default session and the names the programs' code and tests
// know its state by.
#include <cstdio>

#include "device/analog_output.h"
#include "device/binary_channels.h"
#include "device/box.h"

namespace orphy {
namespace {

// The programs and the export table write the device line to standard output
// and ignore failures, since an exported entry point must never end its host.
void write_to_stdout(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

constinit Box the_default_box{process_serial_port, write_to_stdout};

}  // namespace

Box& default_box() { return the_default_box; }

constinit std::int32_t& last_output_level = the_default_box.output_level();
constinit std::uint8_t& output_bits = the_default_box.output_bits();

}  // namespace orphy
