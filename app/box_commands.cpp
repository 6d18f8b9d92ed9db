/*
 * Carries out the three one-shot commands: list the ports, read channels once, set one output.
 * Reading and setting check the request first, then open the box, so a mistyped channel or value
 * returns exit_usage without touching the port. A failure of the library gives exit_box after a
 * line on standard error, while results go to standard output.
 */
#include "app/box_commands.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "app/box_access.h"
#include "app/exit_codes.h"
#include "app/system_port_name.h"

namespace orphy::app {
namespace {

// Closes the box on each way out of a command. Null is allowed, because open_box's result goes in
// before it is tested. Keep one holder per box: a copy would close it a second time.
struct BoxHolder {
  orphy_box* box;
  ~BoxHolder() {
    if (box) orphy_close(box);
  }
};

double now_since_epoch() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// orphy_probe asks binary input 0 once: a number back means a box.
std::string probe_text(const char* path) {
  int answers = 0;
  const orphy_status probed = orphy_probe(system_port_name(path).c_str(), &answers);
  // A failed probe becomes part of the port's line, so run_ports goes on to the next port and its
  // exit code stays the same.
  if (probed != ORPHY_OK) return "  probe: " + failure_text(probed);
  return answers ? "  box answers" : "  no box";
}

}  // namespace

namespace {

// "  [0403:6001 A9X1B2C3]" for a USB adapter, "" otherwise.
std::string usb_text(const orphy_port_details& port) {
  // Vendor id 0 marks a port with no USB ids to show.
  if (port.usb_vendor_id == 0) return {};
  char ids[16];
  // The masks keep each id to four hex digits, so 0x403 prints as 0403 and the pair takes nine
  // characters plus the terminator, well inside ids.
  std::snprintf(ids, sizeof ids, "%04x:%04x", static_cast<unsigned>(port.usb_vendor_id) & 0xffffu,
                static_cast<unsigned>(port.usb_product_id) & 0xffffu);
  return std::string("  [") + ids + (port.serial_number[0] ? std::string(" ") + port.serial_number : "") + "]";
}

}  // namespace

int run_ports(const PortsRequest& request) {
  std::vector<orphy_port_details> ports(32);
  std::size_t count = 0;
  orphy_status status = orphy_list_port_details(ports.data(), sizeof ports[0], ports.size(), &count);
  // The first try has room for 32 ports. If that is too few, count holds the number needed: with
  // 40 ports the list grows to 40 and the call is made once more.
  if (status == ORPHY_ERR_TOO_SMALL) {
    ports.resize(count);
    status = orphy_list_port_details(ports.data(), sizeof ports[0], ports.size(), &count);
  }
  if (status != ORPHY_OK) {
    say("cannot list the ports: " + failure_text(status));
    return exit_box;
  }
  // Drops the unused slots, so 3 ports found leave 3 of the 32. The min keeps a count above the
  // size from adding blank entries.
  ports.resize(std::min(count, ports.size()));
  if (ports.empty()) say("no serial port found");
  for (const orphy_port_details& port : ports) {
    std::string line = port.path;
    if (port.com_number > 0) line += "  Com" + std::to_string(port.com_number) + ":";
    if (port.by_id[0]) line += std::string("  ") + port.by_id;
    // The space goes in only when both parts are there, so a port with just a product name gets no
    // leading blank.
    const std::string maker = std::string(port.manufacturer) + (port.manufacturer[0] && port.product[0] ? " " : "") +
                              port.product;
    if (!maker.empty()) line += "  (" + maker + ")";
    line += usb_text(port);
    if (request.probe) line += probe_text(port.path);
    std::printf("%s\n", line.c_str());
  }
  return exit_ok;
}

int run_read(const ReadRequest& request) {
  std::vector<orphy_channel> channels;
  if (!parse_channels(request.channels, request.raw, channels)) return exit_usage;
  BoxHolder holder{open_box(request.port)};
  if (!holder.box) return exit_box;

  // One line as a recording file's time and value cells, without elapsed and status.
  std::string header = "time";
  // One buffer serves the time and then each number, so it has the larger of the two sizes.
  char cell[ORPHY_WALL_TIME_SIZE > ORPHY_FILE_NUMBER_SIZE ? ORPHY_WALL_TIME_SIZE : ORPHY_FILE_NUMBER_SIZE];
  // The time is taken once, before the first channel is read, and stands for the whole row. If it
  // cannot be formatted its cell stays empty.
  std::string row = orphy_format_wall_time(now_since_epoch(), cell, sizeof cell) == ORPHY_OK ? cell : "";
  int code = exit_ok;
  for (const orphy_channel& channel : channels) {
    const Column column = column_of(channel);
    double value = 0;
    orphy_status status = ORPHY_OK;
    if (channel.kind == ORPHY_ANALOG_VOLTS) {
      status = orphy_read_volts(holder.box, channel.number, &value);
    } else {
      int number = 0;
      status = channel.kind == ORPHY_ANALOG_RAW ? orphy_read_raw(holder.box, channel.number, &number)
                                                : orphy_read_bit(holder.box, channel.number, &number);
      // Counts and bits arrive as int; a double holds them exactly, so one variable serves the
      // three kinds of reading.
      value = number;
    }
    // The header cell and the row's comma are added before the status is looked at. A failed
    // channel thus leaves an empty cell and later values stay under their own names: if A0 fails
    // and B1 answers, the row is the time, nothing, then B1's value.
    header += ',';
    header += column.unit.empty() ? column.name : column.name + " (" + column.unit + ")";
    row += ',';
    if (status != ORPHY_OK) {
      say(column.name + ": " + failure_text(status));
      // One failed channel settles the exit code, but the remaining channels are still read and
      // shown.
      code = exit_box;
      continue;
    }
    if (request.csv) {
      if (orphy_format_file_number(ORPHY_FILE_CSV, value, !column.unit.empty(), cell, sizeof cell) == ORPHY_OK)
        row += cell;
    } else if (column.unit.empty()) {
      // Without a unit the value prints with no decimals; with one it gets three, so 2.5 shows as
      // 2.500.
      std::printf("%s %.0f\n", column.name.c_str(), value);
    } else {
      std::printf("%s %.3f %s\n", column.name.c_str(), value, column.unit.c_str());
    }
  }
  if (request.csv) std::printf("%s\n%s\n", header.c_str(), row.c_str());
  return code;
}

namespace {

// The setting asked for, checked before the port is opened.
struct Setting {
  bool output = false;
  // -1 cannot come from the user, since check_setting accepts only 0 to 255.
  int level = -1;          // output: a level, or -1 for volts
  double volts = 0;
  int bit_channel = 0;
  bool on = false;
};

// Fills setting from the request, or says why not and returns false. Only the fields for the
// chosen kind of target are filled; run_set picks by output first, then by level.
bool check_setting(const SetRequest& request, Setting& setting) {
  setting.output = request.target == "output";
  if (setting.output) {
    // Equal means both were given or neither was; exactly one is wanted.
    if (request.level.has_value() == request.value.has_value()) {
      say("set output wants volts (orphy set output 2.5) or a level (orphy set output --level 128)");
      return false;
    }
    if (request.level) {
      setting.level = *request.level;
      if (setting.level >= 0 && setting.level <= 255) return true;
      say("the output level goes from 0 to 255, not " + std::to_string(setting.level));
      return false;
    }
    const std::string& text = *request.value;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), setting.volts);
    // The whole text must be a number: "2.5V" stops at the V, short of the end, and is refused.
    // The range test also turns away "nan", which fails every comparison, and "inf".
    if (error == std::errc{} && end == text.data() + text.size() && setting.volts >= 0 && setting.volts <= 5)
      return true;
    say("the output takes 0 to 5 volts, such as 2.5; not '" + text + "'");
    return false;
  }
  orphy_channel channel{};
  // The library's channel parser knows these names as binary inputs, so that is the kind to expect
  // here. The number is then held below the count of binary outputs.
  if (orphy_parse_channel(request.target.c_str(), 0, &channel) != ORPHY_OK || channel.kind != ORPHY_BINARY_INPUT ||
      channel.number >= ORPHY_BINARY_OUTPUTS) {
    say("cannot set '" + request.target + "': the settable outputs are 'output' and B0 .. B5");
    return false;
  }
  // A level makes no sense for a bit, and the words are matched exactly: "ON" or "1" is refused.
  if (request.level || !request.value || (*request.value != "on" && *request.value != "off")) {
    say("set " + request.target + " wants on or off");
    return false;
  }
  setting.bit_channel = channel.number;
  setting.on = *request.value == "on";
  return true;
}

}  // namespace

int run_set(const SetRequest& request) {
  Setting setting;
  if (!check_setting(request, setting)) return exit_usage;
  BoxHolder holder{open_box(request.port)};
  if (!holder.box) return exit_box;
  if (!setting.output) {
    if (const orphy_status status = orphy_set_bit(holder.box, setting.bit_channel, setting.on ? 1 : 0);
        status != ORPHY_OK) {
      say("cannot set " + request.target + ": " + failure_text(status));
      return exit_box;
    }
    std::printf("B%d %s\n", setting.bit_channel, setting.on ? "on" : "off");
    return exit_ok;
  }
  // For volts this starts at -1 and orphy_set_volts writes the level it used; for a level it is
  // passed as it is.
  int level = setting.level;
  const orphy_status status =
      level >= 0 ? orphy_set_level(holder.box, level) : orphy_set_volts(holder.box, setting.volts, &level);
  if (status != ORPHY_OK) {
    say("cannot set the output: " + failure_text(status));
    return exit_box;
  }
  // The volts shown are worked out from the level, not copied from the request: level 128 gives
  // 128 * 5 / 255, printed as 2.510 V.
  std::printf("output level %d (%.3f V)\n", level, level * 5.0 / 255.0);
  return exit_ok;
}

}  // namespace orphy::app
