// A fake clock and a fake box for the recording engine: readings cost
// their line time on the fake clock, and faults are scripted by time.
#pragma once

#include <functional>
#include <vector>

#include "lib/recording/recording_engine.h"

namespace orphy::recording::testing {

class FakeTiming final : public Timing {
 public:
  double now = 1000.0;
  double wall_offset = 1.8e9;   // wall = wall_offset + now
  double wake_latency = 0.0;    // each wait ends this much after its deadline
  bool stop = false;
  // Called with the deadline of each wait; may set `stop`.
  std::function<void(double)> on_wait;
  std::vector<double> waits;    // deadlines waited for (kept only when record_waits)
  bool record_waits = false;

  double monotonic_seconds() override { return now; }
  double wall_seconds() override { return wall_offset + now; }
  bool wait_until(double deadline) override;
  bool stop_requested() override { return stop; }
};

class FakeBox final : public Line {
 public:
  explicit FakeBox(FakeTiming& timing) : timing_(timing) {}

  // When the port is there (default: always) and when the box answers.
  std::function<bool(double)> port_present = [](double) { return true; };
  std::function<bool(double)> answering = [](double) { return true; };
  // Extra seconds a reading takes, by the time it starts.
  std::function<double(double)> extra_cost = [](double) { return 0.0; };
  std::function<void()> on_read;
  // From when on the box is closed under the recording (every call then gives ORPHY_ERR_CLOSED).
  double closed_from = 1e300;

  // What a reading gives, by channel and the time it starts; by default a
  // value that tells which channel and when.
  std::function<double(const orphy_channel&, double)> value_at = [](const orphy_channel& channel, double start) {
    return channel.number + start / 1e6;
  };
  // What setting an output gives, by the time it starts.
  std::function<orphy_status(double)> output_result = [](double) { return ORPHY_OK; };

  struct Performed {
    double at;  // monotonic seconds when it started
    orphy_action action;
  };

  int reads = 0;
  std::vector<double> reopen_times;
  std::vector<Performed> performed;

  orphy_status read(const orphy_channel& channel, double& value) override;
  orphy_status reopen() override;
  orphy_status perform(const orphy_action& action) override;

 private:
  FakeTiming& timing_;
  bool open_ = true;
};

}  // namespace orphy::recording::testing
