// The recording engine: samples on absolute deadlines t0 + k * interval,
// ticks that cannot be kept skipped and counted, a lost port reopened every
// 0.5 s while the schedule goes on with empty cells. It knows the box only
// through a Line and time only through a Timing, so tests run hours of
// recording on a fake clock in milliseconds.
#pragma once

#include <cstddef>
#include <vector>

#include "orphy/orphy.h"

namespace orphy::recording {

// Reads one channel of the box; the production one goes through the session calls.
class Line {
 public:
  virtual ~Line() = default;
  virtual orphy_status read(const orphy_channel& channel, double& value) = 0;
  virtual orphy_status reopen() = 0;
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
  // 0 for a recording that runs until stopped.
  unsigned long ticks() const { return plan_.until_stopped ? 0 : plan_.ticks; }

 private:
  double deadline(unsigned long tick) const { return t0_ + static_cast<double>(tick) * plan_.interval_seconds; }
  unsigned long first_keepable_tick(double now) const;
  bool wait_for(double deadline_seconds);
  void try_reopen(double now);
  void scan();
  void finish(bool early);
  orphy_status end_early();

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
  std::vector<orphy_status> statuses_;
  orphy_record_summary summary_{};
};

}  // namespace orphy::recording
