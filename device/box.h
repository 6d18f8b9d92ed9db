// One box session: its serial port and everything the driver remembers
// about that box. The exchange (pauses, draining, framing, reply collection)
// and the channel operations are its operations, so two sessions on two
// ports share nothing but the clock.
//
// The programs' operations (ea, ead, sb, ...) keep their in-band values and
// send before they check a channel, as they always have. The checked ones
// (read_volts, set_level, ...) refuse a channel or value before anything is
// sent and say what went wrong instead of returning an in-band value; their
// exchanges are otherwise the same, byte for byte and pause for pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/fp_fault.h"
#include "device/line_output.h"
#include "serial/serial_port.h"

namespace orphy {

inline constexpr std::size_t command_buffer_capacity = 10;
inline constexpr std::size_t name_buffer_size = 84;  // 83 characters and a NUL

// What reply collection found.
struct Reply {
  enum class Kind { number, no_terminator, not_a_number, overflow };
  Kind kind = Kind::no_terminator;
  double value = 0.0;  // Kind::number only
  // Bytes before the CR that no box sends in a reply (control bytes other
  // than tab and line feed, bytes above 0x7F): line noise. The programs read
  // past them; the checked operations refuse such a reply.
  bool noisy = false;
};

// Whether the text before its first CR holds such bytes.
bool has_line_noise(std::string_view reply);

// How a checked operation ended.
enum class Outcome {
  done,
  refused,       // channel or value out of range: nothing was sent
  silent,        // no carriage return within the reply limit
  not_a_number,  // the reply held no number (or none the channel can take)
  port_lost,     // the line hung up or failed
};

struct Reading {
  Outcome outcome = Outcome::done;
  double value = 0.0;  // Outcome::done only
};

class Box {
 public:
  // A session on a port of its own, whose device line goes nowhere; its
  // reply waits block until the first byte comes.
  Box() : port_(&own_port_) { own_port_.set_event_waits(true); }
  // A session on a port it shares (the process's default session), whose
  // device line goes to `default_writer` unless another is set.
  constexpr Box(SerialPort& shared_port, LineWriter default_writer)
      : port_(&shared_port), default_line_writer_(default_writer) {}
  ~Box();
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  SerialPort& port() { return *port_; }
  // Opens the port; what the box remembers stays as it was.
  PortOpenResult open(std::string_view name, std::string_view line_settings, std::uint16_t timeout_ms);

  // Every remembered value back to its start value (the port stays).
  void reset();
  // Only the command, the last reply and the name texts back to empty.
  void reset_exchange_texts();

  // Waits on a lost line end at once, and reply collection with them.
  void set_stop_when_lost(bool on);

  // Where the box's own line ("dans ead") goes; nullptr: the default.
  void set_line_writer(LineWriter writer) { line_writer_ = writer; }
  void write_device_line(std::string_view line_with_crlf);

  // The exchange.
  void drain_input();
  void send_command(std::string_view command);
  // The last command once more, exactly as it went out.
  void send_again();
  // One look at what has arrived; what has not is left for the next drain.
  std::string read_once();
  Reply collect_reply();
  // collect_reply as the programs report it: the number, -700 minus the bytes
  // collected without a CR, or -771 (an overflow is also recorded as a fault).
  double read_reply_value();

  std::string_view command_buffer() const { return {command_text_, command_length_}; }
  const std::string& last_reply() const { return collected_reply_; }
  char* name_buffer() { return name_text_; }
  void copy_into_name_buffer(std::string_view text);

  void record_fp_fault(FpFault fault);
  FpFault take_fp_fault();

  // The outputs as the driver last set them.
  constexpr std::int32_t& output_level() { return output_level_; }
  constexpr std::uint8_t& output_bits() { return output_bits_; }

  // For the five programs and the export table only (through the default
  // session): their in-band values and their order of sending before
  // checking are what hosts rely on, so nothing new should call them.
  std::int32_t ea(std::int32_t channel);
  const char* nea(std::int32_t channel);
  double ead(std::int32_t channel);
  const char* nead(std::int32_t channel);
  std::int32_t sa(std::int32_t channel, std::int32_t level);
  const char* nsa(std::int32_t channel);
  std::int32_t rsa(std::int32_t channel);
  double sad(std::int32_t channel, double volts);
  const char* nsad(std::int32_t channel);
  double rsad(std::int32_t channel);
  std::int32_t eb(std::int32_t channel);
  const char* neb(std::int32_t channel);
  std::int32_t sb(std::int32_t channel, std::int32_t bit);
  const char* nsb(std::int32_t channel);
  std::int32_t rsb(std::int32_t channel);

  // For the library's sessions and any new caller: a channel or value is
  // refused before anything is sent, and a failure says why.
  Reading read_volts(int channel);          // analog input 0..7, as ead
  Reading read_count(int channel);          // analog input 0..7, as ea
  Reading read_bit(int channel);            // binary input 0..5, as eb: 0 or 1
  Outcome set_level(int level);             // 0..255, as sa on channel 0
  Outcome set_volts(double volts, int* level_sent);  // 0..5 V, as sad
  Outcome set_bit(int channel, bool on);    // binary output 0..5, as sb

 private:
  // The checked reads' exchange, once their channel passed: nothing goes
  // out on a line that is down; otherwise the pause, stale input drained,
  // the command and its reply, as a number or as why there is none.
  Reading ask_number(double pause, std::string_view command);
  // Lost, or not open (a reopen that failed): a checked operation sends nothing.
  bool line_down() const { return !port_->is_open() || port_->lost(); }
  const char* binary_name(const std::string& prefix, std::int32_t channel, const std::string& suffix);

  SerialPort own_port_{};
  SerialPort* port_;
  char command_text_[command_buffer_capacity] = {};
  std::size_t command_length_ = 0;
  std::string collected_reply_;
  char name_text_[name_buffer_size] = {};
  std::int32_t output_level_ = 0;
  std::uint8_t output_bits_ = 0;
  FpFault pending_fault_ = FpFault::none;
  LineWriter line_writer_ = nullptr;
  LineWriter default_line_writer_ = nullptr;
  bool stop_when_lost_ = false;
};

// The process's default session, on the process's port: the five
// programs and the export table use it. Constant-initialised, since a host
// that loads a program as a module runs none of its constructors.
Box& default_box();

}  // namespace orphy
