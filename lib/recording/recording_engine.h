// The recording engine: samples on absolute deadlines t0 + k * interval,
// ticks that cannot be kept skipped and counted, a lost port reopened every
// 0.5 s while the schedule goes on with empty cells. Channels may carry a
// calibration, the schedule may wait for a trigger, and timed output
// actions go between scans. It knows the box only through a Line and time
// only through a Timing, so tests run hours of recording on a fake clock in
// milliseconds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lib/recording/calibration.h"
#include "lib/recording/refusal.h"
#include "lib/recording/trigger.h"

#include "orphy/orphy.h"

namespace orphy::recording {

// Reads one channel of the box; the production one goes through the session calls.
class Line {
 public:
  virtual ~Line() = default;
  virtual orphy_status read(const orphy_channel& channel, double& value) = 0;
  virtual orphy_status reopen() = 0;
  // Sets an output as the action says (already checked).
  virtual orphy_status perform(const orphy_action&) { return ORPHY_ERR_REFUSED; }
};

class Timing {
 public:
  virtual ~Timing() = default;
  virtual double monotonic_seconds() = 0;
  virtual double wall_seconds() = 0;
  // Returns once the monotonic clock has reached `deadline` (true), or at
  // once when a stop has been asked (false).
  virtual bool wait_until(double deadline) = 0;
  virtual bool stop_requested() = 0;
};

// Options checked and turned into a tick count.
struct Plan {
  std::vector<orphy_channel> channels;
  double interval_seconds = 0;
  unsigned long ticks = 0;     // the largest unsigned long when until_stopped
  bool until_stopped = false;  // only a stop ends it (or the last tick an unsigned long can count)
};

// Time between reopen attempts while the port is lost.
inline constexpr double reopen_period_seconds = 0.5;

// What became of an output action.
struct ActionOutcome {
  bool done = false;
  double elapsed_seconds = 0;  // on the samples' time
  orphy_status result = ORPHY_OK;
};

class Engine {
 public:
  // t0 is the moment of the first call to next(): whatever the caller does
  // between creating the engine and asking for rows never makes tick 0 late.
  Engine(Plan plan, Line& line, Timing& timing);

  // Waits for the next tick that can be kept, scans, fills `sample` (its
  // arrays stay valid until the next call). ORPHY_ERR_STOPPED once the
  // recording has run its course or a stop was asked; ORPHY_ERR_CLOSED,
  // from then on, once the line says the box was closed (the row in
  // progress is not delivered).
  orphy_status next(orphy_sample& sample);
  orphy_record_summary summary() const { return summary_; }
  // 0 for a recording that runs until stopped; with a trigger, the ticks
  // from the trigger on.
  unsigned long ticks() const { return plan_.until_stopped ? 0 : plan_.ticks; }

  // Setting up, before the first next(); each checks before it keeps.
  Refusal set_calibration(std::size_t index, const orphy_calibration& calibration);
  Refusal set_trigger(const orphy_trigger& trigger);
  Refusal add_action(const orphy_action& action);

  std::size_t channel_count() const { return plan_.channels.size(); }
  const orphy_channel& channel(std::size_t index) const { return plan_.channels[index]; }
  const Calibration& calibration(std::size_t index) const { return calibrations_[index]; }
  const std::optional<Trigger>& trigger() const { return trigger_; }
  std::size_t action_count() const { return actions_.size(); }
  const ActionOutcome& action_outcome(std::size_t index) const { return outcomes_[index]; }
  // Of the row next() gave last: the readings before calibration, and what
  // happened with it ("trigger", the actions performed since the row before).
  const double* readings() const { return readings_.data(); }
  const std::string& note() const { return note_; }

 private:
  // A scan taken while waiting for the trigger, kept to be delivered.
  struct KeptRow {
    unsigned long index = 0;  // its place in the schedule
    double wall_seconds = 0;
    double lateness_seconds = 0;
    bool missing = false;
    std::vector<double> values;
    std::vector<double> readings;
    std::vector<orphy_status> statuses;
  };

  double deadline(unsigned long tick) const { return t0_ + static_cast<double>(tick) * plan_.interval_seconds; }
  double origin_time() const { return deadline(origin_); }
  unsigned long end_index() const;
  unsigned long first_keepable_tick(double now, unsigned long end) const;
  bool wait_for(double deadline_seconds);
  void try_reopen(double now);
  bool scan();
  void finish(bool early);
  orphy_status end_early();
  orphy_status await_trigger(orphy_sample& sample);
  void keep_before_trigger(unsigned long index, double wall, double lateness, bool missing);
  void queue_kept_rows(unsigned long trigger_index, double wall, double lateness, bool missing);
  orphy_status deliver_kept(orphy_sample& sample);
  bool run_actions_before(double deadline_seconds);
  void perform(std::size_t index);
  void fill(orphy_sample& sample, unsigned long index, double wall, double lateness, bool missing);

  Plan plan_;
  Line& line_;
  Timing& timing_;
  double t0_ = 0;
  bool started_ = false;
  unsigned long next_tick_ = 0;
  bool finished_ = false;
  bool lost_ = false;
  bool closed_ = false;  // the box was closed under the recording
  orphy_status end_status_ = ORPHY_ERR_STOPPED;
  double next_reopen_ = 0;
  std::vector<double> values_;
  std::vector<double> readings_;
  std::vector<orphy_status> statuses_;
  orphy_record_summary summary_{};

  std::vector<Calibration> calibrations_;
  std::string note_;          // the delivered row's
  std::string pending_note_;  // actions performed since the last row

  std::optional<Trigger> trigger_;
  std::optional<TriggerWatch> watch_;
  bool armed_ = false;             // waiting for the trigger
  double trigger_deadline_ = 0;    // its time-out on the monotonic clock
  unsigned long origin_ = 0;       // the schedule index at elapsed 0
  unsigned long first_row_ = 0;    // the schedule index of tick 0
  unsigned long last_row_ = 0;     // the schedule index of the row delivered last
  bool delivered_any_ = false;
  std::vector<KeptRow> ring_;      // scans before the trigger, oldest at ring_next_ once full
  std::size_t ring_next_ = 0;
  std::vector<KeptRow> queue_;     // kept rows and the trigger's, delivered before scanning on
  std::size_t queue_next_ = 0;

  std::vector<orphy_action> actions_;   // in the order added
  std::vector<ActionOutcome> outcomes_;
  std::vector<std::size_t> action_order_;  // by time, then as added
  std::size_t next_action_ = 0;
};

}  // namespace orphy::recording
