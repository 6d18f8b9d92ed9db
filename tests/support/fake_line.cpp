#include "tests/support/fake_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/clock.h"
#include "serial/port_backend.h"

namespace orphy::testing {
namespace {

FakeLine* active = nullptr;

const PortBackend fake_backend{
    [](const char* name, std::string_view mode, std::uint16_t timeout) { FakeLine::current().on_open(name, mode, timeout); },
    [](std::string_view bytes) { FakeLine::current().on_write(bytes); },
    [] { return FakeLine::current().on_bytes_waiting(); },
    [](char* buffer, std::size_t count) { return FakeLine::current().on_read(buffer, count); },
    [] { FakeLine::current().on_close(); },
    [](double max_seconds) { FakeLine::current().on_wait_readable(max_seconds); },
};

const Clock fake_clock{
    [] { return FakeLine::current().on_monotonic_seconds(); },
    [](double seconds) { FakeLine::current().on_sleep(seconds); },
    [] { return FakeLine::current().on_seconds_of_day(); },
};

}  // namespace

FakeLine::FakeLine() {
  active = this;
  set_port_backend(&fake_backend);
  set_clock(&fake_clock);
}

FakeLine::~FakeLine() {
  set_port_backend(nullptr);
  set_clock(nullptr);
  active = nullptr;
}

FakeLine& FakeLine::current() { return *active; }

void FakeLine::arrive(std::string bytes, double after_seconds) {
  Arrival arrival{now_ + after_seconds, std::move(bytes)};
  auto at = std::upper_bound(pending_.begin(), pending_.end(), arrival.at,
                             [](double t, const Arrival& a) { return t < a.at; });
  pending_.insert(at, std::move(arrival));
}

std::string FakeLine::written() const {
  std::string all;
  for (const auto& w : writes_) all += w;
  return all;
}

void FakeLine::on_open(const char* name, std::string_view mode, std::uint16_t timeout_ms) {
  ++open_calls;
  opened_name = name;
  opened_mode = std::string(mode);
  opened_timeout_ms = timeout_ms;
}

void FakeLine::on_write(std::string_view bytes) {
  if (missing_) return;
  writes_.emplace_back(bytes);
  events_.push_back({Event::Kind::write, now_, std::string(bytes)});
}

std::size_t FakeLine::readable_count() const {
  if (missing_) return 0;
  std::size_t count = 0;
  for (const auto& a : pending_) {
    if (a.at > now_) break;
    count += a.bytes.size();
  }
  return count;
}

std::uint32_t FakeLine::on_bytes_waiting() {
  ++waiting_calls;
  return static_cast<std::uint32_t>(readable_count());
}

std::size_t FakeLine::on_read(char* buffer, std::size_t count) {
  ++read_calls;
  std::size_t copied = 0;
  while (copied < count && !pending_.empty() && pending_.front().at <= now_ && !missing_) {
    auto& front = pending_.front();
    const std::size_t take = std::min(count - copied, front.bytes.size());
    std::memcpy(buffer + copied, front.bytes.data(), take);
    copied += take;
    front.bytes.erase(0, take);
    if (front.bytes.empty()) pending_.pop_front();
  }
  if (copied > 0) events_.push_back({Event::Kind::read, now_, std::string(buffer, copied)});
  return copied;
}

void FakeLine::on_wait_readable(double max_seconds) {
  ++wait_calls;
  const double deadline = now_ + std::max(0.0, max_seconds);
  if (readable_count() > 0) return;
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
  const double of_day = std::fmod(wall, 86400.0);
  return of_day < 0 ? of_day + 86400.0 : of_day;
}

}  // namespace orphy::testing
