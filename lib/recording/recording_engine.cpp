#include "lib/recording/recording_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "lib/recording/output_action.h"

namespace orphy::recording {
namespace {

// A port that vanished, or a box that stopped answering: either way the
// cable may be out, and reopening is the only cure the host has.
bool box_gone(orphy_status status) { return status == ORPHY_ERR_PORT_LOST || status == ORPHY_ERR_SILENT; }

constexpr unsigned long no_end = std::numeric_limits<unsigned long>::max();

Refusal too_late() {
  return refuse(ORPHY_ERR_ARGUMENT, "the recording has begun: set it up before its first orphy_record_next");
}

}  // namespace

Engine::Engine(Plan plan, Line& line, Timing& timing)
    : plan_(std::move(plan)),
      line_(line),
      timing_(timing),
      values_(plan_.channels.size(), std::numeric_limits<double>::quiet_NaN()),
      readings_(plan_.channels.size(), std::numeric_limits<double>::quiet_NaN()),
      statuses_(plan_.channels.size(), ORPHY_OK),
      calibrations_(plan_.channels.size()) {}

Refusal Engine::set_calibration(std::size_t index, const orphy_calibration& calibration) {
  if (started_) return too_late();
  if (index >= plan_.channels.size())
    return refuse(ORPHY_ERR_REFUSED, "no channel " + std::to_string(index) + ": the recording has " +
                                         std::to_string(plan_.channels.size()));
  // The trigger's level was checked in the unit the channel had then.
  if (trigger_ && trigger_->index == index)
    return refuse(ORPHY_ERR_ARGUMENT, "the trigger is set on this channel: calibrate it before setting the trigger");
  return make_calibration(plan_.channels[index], calibration, calibrations_[index]);
}

Refusal Engine::set_trigger(const orphy_trigger& trigger) {
  if (started_) return too_late();
  Trigger made;
  if (Refusal refused = make_trigger(trigger, plan_.channels, calibrations_, made)) return refused;
  trigger_ = made;
  return {};
}

Refusal Engine::add_action(const orphy_action& action) {
  if (started_) return too_late();
  if (actions_.size() >= max_actions) return refuse(ORPHY_ERR_REFUSED, "at most " + std::to_string(max_actions) + " actions");
  orphy_action made{};
  if (Refusal refused = make_action(action, plan_, made)) return refused;
  actions_.push_back(made);
  outcomes_.emplace_back();
  const auto later = std::upper_bound(action_order_.begin(), action_order_.end(), made.at_seconds,
                                      [&](double at, std::size_t i) { return at < actions_[i].at_seconds; });
  action_order_.insert(later, actions_.size() - 1);
  return {};
}

// The index after the last tick of the run, counted from elapsed 0.
unsigned long Engine::end_index() const {
  if (armed_) return no_end;
  return origin_ > no_end - plan_.ticks ? no_end : origin_ + plan_.ticks;
}

// The first tick whose deadline has not passed at `now`, found without a
// loop over the ticks missed (a stalled host may have missed millions).
unsigned long Engine::first_keepable_tick(double now, unsigned long end) const {
  const double behind = (now - t0_) / plan_.interval_seconds;
  if (!(behind > 0)) return 0;
  if (behind >= static_cast<double>(end)) return end;
  auto tick = static_cast<unsigned long>(std::floor(behind));
  while (tick < end && deadline(tick) < now) ++tick;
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

// Reads every channel into the row; true when a reading is missing.
bool Engine::scan() {
  bool missing = false;
  for (std::size_t i = 0; i < plan_.channels.size(); ++i) {
    values_[i] = std::numeric_limits<double>::quiet_NaN();
    readings_[i] = values_[i];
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
      return true;
    }
    statuses_[i] = status;
    if (status == ORPHY_OK) {
      readings_[i] = value;
      values_[i] = calibrations_[i].convert(value);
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
  return missing;
}

void Engine::fill(orphy_sample& sample, unsigned long index, double wall, double lateness, bool missing) {
  sample.tick = index - first_row_;
  sample.elapsed_seconds = (static_cast<double>(index) - static_cast<double>(origin_)) * plan_.interval_seconds;
  sample.wall_seconds = wall;
  sample.lateness_seconds = lateness;
  sample.channel_count = plan_.channels.size();
  sample.values = values_.data();
  sample.statuses = statuses_.data();
  if (missing) ++summary_.missing;
  ++summary_.samples;
  last_row_ = index;
  delivered_any_ = true;
}

void Engine::keep_before_trigger(unsigned long index, double wall, double lateness, bool missing) {
  const std::size_t capacity = trigger_->samples_before;
  if (capacity == 0) return;
  KeptRow* row = nullptr;
  if (ring_.size() < capacity) {
    row = &ring_.emplace_back();
  } else {
    // Full: the oldest is overwritten in place, its vectors keep their room.
    row = &ring_[ring_next_];
    ring_next_ = (ring_next_ + 1) % capacity;
  }
  row->index = index;
  row->wall_seconds = wall;
  row->lateness_seconds = lateness;
  row->missing = missing;
  row->values.assign(values_.begin(), values_.end());
  row->readings.assign(readings_.begin(), readings_.end());
  row->statuses.assign(statuses_.begin(), statuses_.end());
}

void Engine::queue_kept_rows(unsigned long trigger_index, double wall, double lateness, bool missing) {
  queue_ = std::move(ring_);
  ring_.clear();
  KeptRow crossing;
  crossing.index = trigger_index;
  crossing.wall_seconds = wall;
  crossing.lateness_seconds = lateness;
  crossing.missing = missing;
  crossing.values = values_;
  crossing.readings = readings_;
  crossing.statuses = statuses_;
  queue_.push_back(std::move(crossing));
  queue_next_ = 0;
  first_row_ = queue_.front().index;
}

orphy_status Engine::deliver_kept(orphy_sample& sample) {
  KeptRow& row = queue_[queue_next_++];
  if (delivered_any_) summary_.skipped += row.index - last_row_ - 1;
  values_.swap(row.values);
  readings_.swap(row.readings);
  statuses_.swap(row.statuses);
  note_ = row.index == origin_ ? "trigger" : "";
  fill(sample, row.index, row.wall_seconds, row.lateness_seconds, row.missing);
  if (queue_next_ == queue_.size()) {
    queue_.clear();
    queue_next_ = 0;
  }
  return ORPHY_OK;
}

// Scans at the recording's interval until the trigger channel crosses its
// level; the crossing scan becomes elapsed 0.
orphy_status Engine::await_trigger(orphy_sample& sample) {
  for (;;) {
    if (timing_.stop_requested()) return end_early();
    unsigned long index = next_tick_;
    if (index > 0) index = std::max(index, first_keepable_tick(timing_.monotonic_seconds(), no_end));
    if (deadline(index) > trigger_deadline_) {
      if (!wait_for(trigger_deadline_)) return end_early();
      finish(false);
      end_status_ = ORPHY_ERR_NO_TRIGGER;
      return end_status_;
    }
    if (!wait_for(deadline(index))) return end_early();
    const double started = timing_.monotonic_seconds();
    const double wall = timing_.wall_seconds();
    const bool missing = scan();
    if (closed_) return end_early();
    next_tick_ = index + 1;
    const std::size_t watched = trigger_->index;
    if (watch_->crossed(statuses_[watched] == ORPHY_OK, values_[watched])) {
      armed_ = false;
      origin_ = index;
      if (ring_next_ != 0) std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(ring_next_), ring_.end());
      ring_next_ = 0;
      queue_kept_rows(index, wall, started - deadline(index), missing);
      return deliver_kept(sample);
    }
    keep_before_trigger(index, wall, started - deadline(index), missing);
  }
}

// Performs the actions that are due and fit before `deadline_seconds`
// without delaying its scan. False when a stop was asked.
bool Engine::run_actions_before(double deadline_seconds) {
  while (next_action_ < action_order_.size()) {
    const std::size_t index = action_order_[next_action_];
    const orphy_action& action = actions_[index];
    const double due = origin_time() + action.at_seconds;
    const double now = timing_.monotonic_seconds();
    const bool fits = std::max(now, due) + action_seconds(action) <= deadline_seconds;
    const bool overdue = now >= due + action_patience_seconds;
    if (!fits && !overdue) return true;
    if (now < due && !timing_.wait_until(due)) return false;
    perform(index);
    ++next_action_;
  }
  return true;
}

void Engine::perform(std::size_t index) {
  const double at = timing_.monotonic_seconds();
  const orphy_status result = line_.perform(actions_[index]);
  ActionOutcome& outcome = outcomes_[index];
  outcome.done = true;
  outcome.elapsed_seconds = at - origin_time();
  outcome.result = result;
  if (!pending_note_.empty()) pending_note_ += "; ";
  pending_note_ += action_note(actions_[index], result, outcome.elapsed_seconds);
}

orphy_status Engine::next(orphy_sample& sample) {
  if (finished_) return end_status_;
  if (queue_next_ < queue_.size()) return deliver_kept(sample);
  if (!armed_ && next_tick_ >= end_index()) {
    finish(false);
    return ORPHY_ERR_STOPPED;
  }
  if (timing_.stop_requested()) return end_early();
  if (!started_) {
    t0_ = timing_.monotonic_seconds();
    started_ = true;
    if (trigger_) {
      armed_ = true;
      watch_.emplace(*trigger_);
      trigger_deadline_ = std::isinf(trigger_->timeout_seconds) ? HUGE_VAL : t0_ + trigger_->timeout_seconds;
    }
  }
  if (armed_) return await_trigger(sample);

  unsigned long tick = next_tick_;
  for (;;) {
    if (tick > 0) tick = std::max(tick, first_keepable_tick(timing_.monotonic_seconds(), end_index()));
    if (tick >= end_index()) {
      summary_.skipped += tick - next_tick_;
      finish(false);
      return ORPHY_ERR_STOPPED;
    }
    if (!run_actions_before(deadline(tick))) return end_early();
    // Only an action overdue beyond its patience goes past a deadline.
    if (tick == 0 || timing_.monotonic_seconds() <= deadline(tick)) break;
  }
  summary_.skipped += tick - next_tick_;
  if (!wait_for(deadline(tick))) return end_early();

  const double started = timing_.monotonic_seconds();
  const double wall = timing_.wall_seconds();
  const bool missing = scan();
  if (closed_) return end_early();
  note_.swap(pending_note_);
  pending_note_.clear();
  fill(sample, tick, wall, started - deadline(tick), missing);
  next_tick_ = tick + 1;
  return ORPHY_OK;
}

}  // namespace orphy::recording
