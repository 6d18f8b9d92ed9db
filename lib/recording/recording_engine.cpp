#include "lib/recording/recording_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace orphy::recording {
namespace {

// A port that vanished, or a box that stopped answering: either way the
// cable may be out, and reopening is the only cure the host has.
bool box_gone(orphy_status status) { return status == ORPHY_ERR_PORT_LOST || status == ORPHY_ERR_SILENT; }

}  // namespace

Engine::Engine(Plan plan, Line& line, Timing& timing)
    : plan_(std::move(plan)),
      line_(line),
      timing_(timing),
      values_(plan_.channels.size(), std::numeric_limits<double>::quiet_NaN()),
      statuses_(plan_.channels.size(), ORPHY_OK) {}

// The first tick whose deadline has not passed at `now`, found without a
// loop over the ticks missed (a stalled host may have missed millions).
unsigned long Engine::first_keepable_tick(double now) const {
  const double behind = (now - t0_) / plan_.interval_seconds;
  if (!(behind > 0)) return 0;
  if (behind >= static_cast<double>(plan_.ticks)) return plan_.ticks;
  auto tick = static_cast<unsigned long>(std::floor(behind));
  while (tick < plan_.ticks && deadline(tick) < now) ++tick;
  return tick;
}

void Engine::finish(bool early) {
  finished_ = true;
  summary_.stopped_early = early ? 1 : 0;
}

orphy_status Engine::end_early() {
  finish(true);
  if (closed_) end_status_ = ORPHY_ERR_CLOSED;
  return end_status_;
}

void Engine::try_reopen(double now) {
  const orphy_status status = line_.reopen();
  if (status == ORPHY_ERR_CLOSED) {
    closed_ = true;
  } else if (status == ORPHY_OK) {
    lost_ = false;
  } else {
    next_reopen_ = now + reopen_period_seconds;
  }
}

// Waits for the deadline; while the port is lost, wakes for each reopen
// attempt on the way. False when a stop was asked.
bool Engine::wait_for(double deadline_seconds) {
  for (;;) {
    if (lost_) {
      const double now = timing_.monotonic_seconds();
      if (now >= next_reopen_) try_reopen(now);
      if (closed_) return false;
    }
    const bool reopen_first = lost_ && next_reopen_ < deadline_seconds;
    if (!timing_.wait_until(reopen_first ? next_reopen_ : deadline_seconds)) return false;
    if (!reopen_first) return true;
  }
}

void Engine::scan() {
  bool missing = false;
  for (std::size_t i = 0; i < plan_.channels.size(); ++i) {
    values_[i] = std::numeric_limits<double>::quiet_NaN();
    if (lost_) {
      // Not tried: the line is gone, and each try would cost the reply limit.
      statuses_[i] = ORPHY_ERR_PORT_LOST;
      missing = true;
      continue;
    }
    double value = 0;
    const orphy_status status = line_.read(plan_.channels[i], value);
    if (status == ORPHY_ERR_CLOSED) {
      // Nothing more can be read: a row of empty cells would be no data.
      closed_ = true;
      return;
    }
    statuses_[i] = status;
    if (status == ORPHY_OK) {
      values_[i] = value;
      continue;
    }
    missing = true;
    if (box_gone(status)) {
      // The rest of the row keeps this reason untried; the first reopen
      // comes at once, the next ones every reopen period.
      lost_ = true;
      next_reopen_ = timing_.monotonic_seconds();
      std::fill(statuses_.begin() + static_cast<std::ptrdiff_t>(i) + 1, statuses_.end(), status);
      break;
    }
  }
  if (missing) ++summary_.missing;
}

orphy_status Engine::next(orphy_sample& sample) {
  if (finished_) return end_status_;
  if (next_tick_ >= plan_.ticks) {
    finish(false);
    return ORPHY_ERR_STOPPED;
  }
  if (timing_.stop_requested()) return end_early();
  if (!started_) {
    t0_ = timing_.monotonic_seconds();
    started_ = true;
  }
  unsigned long tick = next_tick_;
  if (tick > 0) tick = std::max(tick, first_keepable_tick(timing_.monotonic_seconds()));
  summary_.skipped += tick - next_tick_;
  if (tick >= plan_.ticks) {
    finish(false);
    return ORPHY_ERR_STOPPED;
  }
  if (!wait_for(deadline(tick))) return end_early();

  const double started = timing_.monotonic_seconds();
  sample.tick = tick;
  sample.elapsed_seconds = static_cast<double>(tick) * plan_.interval_seconds;
  sample.wall_seconds = timing_.wall_seconds();
  sample.lateness_seconds = started - deadline(tick);
  scan();
  if (closed_) return end_early();
  sample.channel_count = plan_.channels.size();
  sample.values = values_.data();
  sample.statuses = statuses_.data();
  next_tick_ = tick + 1;
  ++summary_.samples;
  return ORPHY_OK;
}

}  // namespace orphy::recording
