/*
 * Stands in for the serial port and the clock, so port code can run on simulated time without a
 * device. While a line is alive, two function tables are installed that pass port calls to the
 * line owning the port and clock calls to the first line made. Opening a port stores the line's id
 * in port.system, and later calls find the line by it. Bytes queued with arrive() become readable
 * once the clock reaches their due time, and sleeps and waits are what move it.
 */
#include "tests/support/fake_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock/clock.h"
#include "serial/port_backend.h"

namespace orphy::testing {
namespace {

// Lines alive now, the first one made first: it keeps the clock and takes
// every port that no named line claims.
std::vector<FakeLine*> lines;
// Ids start at 1 and are not reused, so a port left from an earlier line cannot match a newer one,
// nor can the -1 of a closed port.
std::intptr_t last_id = 0;

// These functions capture nothing, so they find their line through the list. Opening starts at the
// first line because the port has no id yet.
const PortBackend fake_backend{
    [](PortHandle& port, const char* name, std::string_view mode, std::uint16_t timeout) {
      return FakeLine::current().on_open(port, name, mode, timeout);
    },
    [](PortHandle& port, std::string_view bytes) { FakeLine::for_port(port).on_write(port, bytes); },
    [](PortHandle& port) { return FakeLine::for_port(port).on_bytes_waiting(port); },
    [](PortHandle& port, char* buffer, std::size_t count) { return FakeLine::for_port(port).on_read(port, buffer, count); },
    [](PortHandle& port) { FakeLine::for_port(port).on_close(port); },
    [](PortHandle& port, double max_seconds) { FakeLine::for_port(port).on_wait_readable(port, max_seconds); },
};

const Clock fake_clock{
    [] { return FakeLine::current().on_monotonic_seconds(); },
    [](double seconds) { FakeLine::current().on_sleep(seconds); },
    [] { return FakeLine::current().on_seconds_of_day(); },
    [] { return 1.7e9 + FakeLine::current().elapsed(); },
};

}  // namespace

FakeLine::FakeLine() { attach(); }

FakeLine::FakeLine(std::string port_name) : port_name_(std::move(port_name)) { attach(); }

// Later lines keep a pointer to the first one for the time, and it is not renewed, so the first
// line must outlive the others.
void FakeLine::attach() {
  id_ = ++last_id;
  if (lines.empty()) {
    set_port_backend(&fake_backend);
    set_clock(&fake_clock);
  } else {
    clock_line_ = lines.front();
  }
  lines.push_back(this);
}

FakeLine::~FakeLine() {
  lines.erase(std::find(lines.begin(), lines.end(), this));
  if (lines.empty()) {
    set_port_backend(nullptr);
    set_clock(nullptr);
  }
}

// Needs at least one living line, since front() of an empty vector is undefined.
FakeLine& FakeLine::current() { return *lines.front(); }

FakeLine& FakeLine::for_port(const PortHandle& port) {
  // A port opened on a line that is gone (an earlier test's) talks to the
  // first line, as every port did before lines had names.
  for (FakeLine* line : lines)
    if (line->id_ == port.system) return *line;
  return current();
}

void FakeLine::arrive(std::string bytes, double after_seconds) {
  Arrival arrival{now_on_clock() + after_seconds, std::move(bytes)};
  // Keeps pending_ sorted by due time, which the reading code relies on. Bytes due at the same
  // moment go behind those already queued, so they arrive in the order of the calls.
  auto at = std::upper_bound(pending_.begin(), pending_.end(), arrival.at,
                             [](double t, const Arrival& a) { return t < a.at; });
  pending_.insert(at, std::move(arrival));
}

std::string FakeLine::written() const {
  std::string all;
  for (const auto& w : writes_) all += w;
  return all;
}

PortOpenResult FakeLine::on_open(PortHandle& port, const char* name, std::string_view mode, std::uint16_t timeout_ms) {
  FakeLine* line = this;
  // A line with a matching name takes the port, the latest made if several match; otherwise this
  // line does. Failed opens are counted and noted too.
  for (FakeLine* named : lines)
    if (!named->port_name_.empty() && named->port_name_ == name) line = named;
  ++line->open_calls;
  line->opened_name = name;
  line->opened_mode = std::string(mode);
  line->opened_timeout_ms = timeout_ms;
  port.lost = false;
  PortOpenResult result;
  result.path = name;
  result.error = line->open_error_;
  port.system = result.ok() ? line->id_ : -1;
  return result;
}

void FakeLine::on_write(PortHandle& port, std::string_view bytes) {
  if (hung_up_) port.lost = true;
  if (missing_ || hung_up_) return;
  writes_.emplace_back(bytes);
  events_.push_back({Event::Kind::write, now_on_clock(), std::string(bytes)});
}

void FakeLine::on_close(PortHandle& port) {
  ++close_calls;
  port.system = -1;
  port.lost = false;
}

std::size_t FakeLine::readable_count() const {
  if (missing_ || hung_up_) return 0;
  std::size_t count = 0;
  for (const auto& a : pending_) {
    // The list is sorted, so nothing after the first future arrival can be due.
    if (a.at > now_on_clock()) break;
    count += a.bytes.size();
  }
  return count;
}

std::uint32_t FakeLine::on_bytes_waiting(PortHandle& port) {
  ++waiting_calls;
  if (hung_up_) port.lost = true;
  return static_cast<std::uint32_t>(readable_count());
}

std::size_t FakeLine::on_read(PortHandle&, char* buffer, std::size_t count) {
  ++read_calls;
  std::size_t copied = 0;
  // Joins arrivals that are due: with "ab" and "cd" waiting, a read of 3 returns "abc" and leaves
  // "d".
  while (copied < count && !pending_.empty() && pending_.front().at <= now_on_clock() && !missing_ && !hung_up_) {
    auto& front = pending_.front();
    const std::size_t take = std::min(count - copied, front.bytes.size());
    std::memcpy(buffer + copied, front.bytes.data(), take);
    copied += take;
    front.bytes.erase(0, take);
    if (front.bytes.empty()) pending_.pop_front();
  }
  if (copied > 0) events_.push_back({Event::Kind::read, now_on_clock(), std::string(buffer, copied)});
  return copied;
}

void FakeLine::on_wait_readable(PortHandle& port, double max_seconds) {
  ++wait_calls;
  const double deadline = now_on_clock() + std::max(0.0, max_seconds);
  if (hung_up_) {
    port.lost = true;
    if (!port.return_when_lost) advance_to(deadline);
    return;
  }
  if (readable_count() > 0) return;
  // Jumps to the next arrival or to the deadline, whichever is first. At time 10 with a limit of
  // 2, bytes due at 11.5 end the wait at 11.5; bytes due at 13 leave it to end at 12.
  if (!missing_ && !pending_.empty() && pending_.front().at <= deadline) {
    advance_to(pending_.front().at);
    return;
  }
  advance_to(deadline);
}

void FakeLine::on_sleep(double seconds) {
  ++sleep_calls;
  if (seconds > 0) advance_to(now_ + seconds);
}

double FakeLine::on_monotonic_seconds() {
  ++clock_reads;
  // Time moves only through sleeps and waits here, so code that polls the
  // clock would never get out: stop it with a message instead of hanging.
  if (now_ != last_clock_read_at_) {
    // Any step in time restarts the count, so long runs that do sleep are not stopped.
    last_clock_read_at_ = now_;
    clock_reads_at_same_time_ = 0;
  } else if (++clock_reads_at_same_time_ > 1000000) {
    std::fprintf(stderr, "FakeLine: the clock was read a million times while no time passed (busy loop)\n");
    std::abort();
  }
  return now_;
}

void FakeLine::step_time_of_day(double jump_seconds, double after_seconds) {
  wall_steps_.emplace_back(now_ + after_seconds, jump_seconds);
}

double FakeLine::on_seconds_of_day() const {
  double wall = time_of_day_at_start_ + (now_ - start_);
  for (const auto& [at, jump] : wall_steps_) {
    if (at <= now_) wall += jump;
  }
  // Wraps at midnight: 86395 s plus 10 s gives 5. fmod keeps the sign, so a jump back to -10 needs
  // a day added and gives 86390.
  const double of_day = std::fmod(wall, 86400.0);
  return of_day < 0 ? of_day + 86400.0 : of_day;
}

}  // namespace orphy::testing
