// A scripted serial line and clock for unit tests. While a FakeLine exists it
// is the port backend and the clock: bytes arrive at scripted times on a fake
// monotonic clock, sleeps and waits advance that clock instantly, and every
// byte written is recorded.
//
// Several lines may exist at once, for several sessions: a line made with a
// port name is the one that ports opened by that name talk to; every other
// port talks to the first line made, which also keeps the clock.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serial/port_backend.h"

namespace orphy::testing {

class FakeLine {
 public:
  FakeLine();
  explicit FakeLine(std::string port_name);
  ~FakeLine();
  FakeLine(const FakeLine&) = delete;
  FakeLine& operator=(const FakeLine&) = delete;

  // Bytes that become readable `after_seconds` from now on the fake clock.
  void arrive(std::string bytes, double after_seconds = 0.0);
  // Behaves like an absent port: writes vanish, nothing ever arrives.
  void set_missing(bool missing) { missing_ = missing; }
  // The next opens fail this way (PortOpenError::none: they succeed); the
  // library-calls fuzz target uses it.
  void set_open_error(PortOpenError error) { open_error_ = error; }
  // The line hangs up: ports on it are lost, nothing more arrives.
  void hang_up() { hung_up_ = true; }
  // Seconds since local midnight that seconds_of_day reports at "now".
  void set_time_of_day(double seconds) { time_of_day_at_start_ = seconds - (now_ - start_); }
  // The wall clock jumps by `jump_seconds` (back when negative) at
  // `after_seconds` from now; the monotonic clock does not notice.
  void step_time_of_day(double jump_seconds, double after_seconds = 0.0);

  double now() const { return clock_line().now_; }
  double elapsed() const { return now() - clock_line().start_; }

  std::string written() const;                 // all bytes, in order
  const std::vector<std::string>& writes() const { return writes_; }  // one per write call
  void clear_written() { writes_.clear(); }

  // Every write and every backend read that returned bytes, with its time on
  // the fake monotonic clock, in the order they happened.
  struct Event {
    enum class Kind { write, read };
    Kind kind;
    double at;
    std::string bytes;
  };
  const std::vector<Event>& events() const { return events_; }

  int open_calls = 0;
  int close_calls = 0;
  int read_calls = 0;          // backend reads actually made
  int waiting_calls = 0;       // bytes_waiting queries
  int sleep_calls = 0;
  int wait_calls = 0;
  int clock_reads = 0;         // monotonic clock reads
  std::string opened_name;
  std::string opened_mode;     // the mode text as handed over, NULs included
  std::uint16_t opened_timeout_ms = 0;

  // Backend and clock hooks (called through function pointers).
  static FakeLine& current();
  static FakeLine& for_port(const PortHandle& port);
  PortOpenResult on_open(PortHandle& port, const char* name, std::string_view mode, std::uint16_t timeout_ms);
  void on_write(PortHandle& port, std::string_view bytes);
  std::uint32_t on_bytes_waiting(PortHandle& port);
  std::size_t on_read(PortHandle& port, char* buffer, std::size_t count);
  void on_close(PortHandle& port);
  void on_wait_readable(PortHandle& port, double max_seconds);
  void on_sleep(double seconds);
  double on_monotonic_seconds();
  double on_seconds_of_day() const;

 private:
  struct Arrival {
    double at;
    std::string bytes;
  };
  std::size_t readable_count() const;
  void advance_to(double t) {
    if (t > clock_line().now_) clock_line().now_ = t;
  }
  FakeLine& clock_line() { return *clock_line_; }
  const FakeLine& clock_line() const { return *clock_line_; }
  double now_on_clock() const { return clock_line().now_; }
  void attach();

  FakeLine* clock_line_ = this;
  std::string port_name_;  // empty: the line of every other port
  std::intptr_t id_ = 0;
  PortOpenError open_error_ = PortOpenError::none;
  bool hung_up_ = false;

  double start_ = 1000.0;
  double now_ = 1000.0;
  double time_of_day_at_start_ = 12 * 3600.0;
  std::vector<std::pair<double, double>> wall_steps_;  // (at, jump)
  double last_clock_read_at_ = -1.0;
  int clock_reads_at_same_time_ = 0;
  std::vector<Event> events_;
  bool missing_ = false;
  std::deque<Arrival> pending_;
  std::vector<std::string> writes_;
};

}  // namespace orphy::testing
