// In-process figures on a real pseudo-terminal pair: how soon
// read_reply_value returns once the reply's CR is on the port, and what a
// pause costs, each with the product's sleeping waits and with the spinning
// reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <semaphore>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_pty.h"
#include "bench/run_statistics.h"
#include "bench/spinning_waits.h"
#include "clock/clock.h"
#include "device/exchange.h"
#include "exports/port_use.h"
#include "serial/serial_port.h"

namespace orphy::bench {
namespace {

enum class Waits { sleeping, spinning };

class InstalledWaits {
 public:
  explicit InstalledWaits(Waits waits) {
    if (waits == Waits::spinning) install_spinning_waits();
  }
  ~InstalledWaits() { restore_sleeping_waits(); }
  InstalledWaits(const InstalledWaits&) = delete;
  InstalledWaits& operator=(const InstalledWaits&) = delete;
};

// The driver's port, opened on the slave as the front end opens it.
class OpenPort {
 public:
  explicit OpenPort(const BenchPty& pty) {
    port_name = pty.slave_path();
    line_settings = front_end_line_settings;
    port_open();
  }
  ~OpenPort() {
    port_close();
    reset_port_configuration();
  }
  OpenPort(const OpenPort&) = delete;
  OpenPort& operator=(const OpenPort&) = delete;
};

// Plays the box on its own thread: once armed, waits long enough for the
// driver to be sitting in its reply collection, notes the time and writes
// the whole reply with its CR.
class AnsweringBox {
 public:
  static constexpr std::string_view reply = "128\r";
  static constexpr double reply_value = 128.0;

  explicit AnsweringBox(BenchPty& pty) : pty_(pty), thread_([this] { serve(); }) {}
  ~AnsweringBox() {
    stopping_ = true;
    go_.release();
    thread_.join();
  }
  AnsweringBox(const AnsweringBox&) = delete;
  AnsweringBox& operator=(const AnsweringBox&) = delete;

  void arm() { go_.release(); }
  // When the reply started to go out (monotonic seconds); waits for it.
  double await_sent() {
    sent_.acquire();
    return sent_at_;
  }

 private:
  void serve() {
    for (;;) {
      go_.acquire();
      if (stopping_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Taken before the write, so the figure includes the pseudo-terminal's
      // own transfer: an upper bound on the driver's share.
      sent_at_ = platform_clock().monotonic_seconds();
      pty_.send(reply);
      sent_.release();
    }
  }

  BenchPty& pty_;
  std::binary_semaphore go_{0};
  std::binary_semaphore sent_{0};
  std::atomic<bool> stopping_{false};
  double sent_at_ = 0;
  std::thread thread_;
};

// The same counters for every benchmark, so that bench/run reads one layout.
void set_percentiles(benchmark::State& state, const std::vector<double>& seconds) {
  state.counters["p50_us"] = percentile(seconds, 0.50) * 1e6;
  state.counters["p99_us"] = percentile(seconds, 0.99) * 1e6;
  state.counters["max_us"] = percentile(seconds, 1.00) * 1e6;
}

void reply_latency(benchmark::State& state, Waits waits) {
  BenchPty pty;
  if (!pty.ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  OpenPort port(pty);
  InstalledWaits installed(waits);
  AnsweringBox box(pty);
  std::vector<double> latencies;
  latencies.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    box.arm();
    const double value = read_reply_value();
    const double returned_at = platform_clock().monotonic_seconds();
    const double sent_at = box.await_sent();
    if (value != AnsweringBox::reply_value) {
      state.SkipWithError("read_reply_value did not read the reply");
      break;
    }
    latencies.push_back(returned_at - sent_at);
    state.SetIterationTime(std::max(returned_at - sent_at, 0.0));
  }
  set_percentiles(state, latencies);
}

void pause_overshoot(benchmark::State& state, Waits waits) {
  constexpr double pause = 0.1;
  InstalledWaits installed(waits);
  std::vector<double> overshoots;
  for (auto _ : state) {
    const double started = platform_clock().monotonic_seconds();
    pause_seconds(pause);
    overshoots.push_back(platform_clock().monotonic_seconds() - started - pause);
  }
  set_percentiles(state, overshoots);
}

BENCHMARK_CAPTURE(reply_latency, sleeping, Waits::sleeping)
    ->UseManualTime()->Iterations(1500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(reply_latency, spinning, Waits::spinning)
    ->UseManualTime()->Iterations(1500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pause_overshoot, sleeping, Waits::sleeping)
    ->UseRealTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pause_overshoot, spinning, Waits::spinning)
    ->UseRealTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orphy::bench

BENCHMARK_MAIN();
