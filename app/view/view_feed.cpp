// orphy-view-feed: a live view fed with made-up rows on a fixed schedule.
//
//   orphy-view-feed [--listen ADDR:PORT] [--every S] [--for S] [--gap FROM,TO]
//
// A0 is a 0.5 Hz sine around 2.5 V, B0 a square wave; between FROM and TO
// seconds every reading is missing, as when a cable is pulled.
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/view/live_view.h"

namespace {

// Set by the signal handlers and polled by the feed loop; sig_atomic_t is a type a handler may
// write.
volatile std::sig_atomic_t interrupted = 0;

struct FeedOptions {
  orphy::view::ListenAddress where;
  double every = 0.2;
  double duration = 10;
  double gap_from = -1, gap_to = -1;
};

// Options come in name and value pairs, so a name without a value fails. Text that atof cannot
// read gives 0, which the final check refuses for --every and --for.
bool parse(int argc, char** argv, FeedOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (arg == "--listen") {
      auto parsed = orphy::view::parse_listen_address(value);
      if (!parsed.address) {
        std::fprintf(stderr, "%s\n", parsed.error.c_str());
        return false;
      }
      o.where = *parsed.address;
    } else if (arg == "--every") {
      o.every = std::atof(value);
    } else if (arg == "--for") {
      o.duration = std::atof(value);
    } else if (arg == "--gap") {
      if (std::sscanf(value, "%lf,%lf", &o.gap_from, &o.gap_to) != 2) return false;
    } else {
      return false;
    }
  }
  return o.every > 0 && o.duration > 0;
}

}  // namespace

int main(int argc, char** argv) {
  FeedOptions options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: orphy-view-feed [--listen ADDR:PORT] [--every S] [--for S] [--gap FROM,TO]\n");
    return 2;
  }
  std::signal(SIGINT, [](int) { interrupted = 1; });
  std::signal(SIGTERM, [](int) { interrupted = 1; });

  orphy::view::LiveView view(options.where);
  if (const std::string error = view.start(); !error.empty()) {
    std::fprintf(stderr, "orphy-view-feed: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "view: %s\n", view.url().c_str());

  using Clock = std::chrono::steady_clock;
  // The steady clock paces the rows, while the wall clock is read once. Row times are wall0 plus
  // elapsed, so a clock adjustment during the run cannot make them jump.
  const auto t0 = Clock::now();
  const double wall0 = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Rounded up because a row falls at 0 s: 1 s at every 0.3 s gives ceil(3.33) = 4 rows, at 0,
  // 0.3, 0.6 and 0.9.
  const auto ticks = static_cast<unsigned long>(std::ceil(options.duration / options.every));
  view.store().begin({{{"A0", "V"}, {"B0", ""}}, options.every, ticks, wall0});

  unsigned long samples = 0;
  for (unsigned long k = 0; !interrupted && k * options.every < options.duration; ++k) {
    const double elapsed = k * options.every;
    // Each wait aims at a time counted from t0, not from the previous row, so delays do not add
    // up.
    std::this_thread::sleep_until(t0 + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(elapsed)));
    // FROM is inside the gap and TO outside. With the default -1,-1 the second test fails for
    // every elapsed time, so nothing is missing.
    const bool missing = elapsed >= options.gap_from && elapsed < options.gap_to;
    // At 0.5 s, A0 is at its peak of 4.5 and B0 is 1; at 1.5 s they are 0.5 and 0.
    const double values[2] = {2.5 + 2.0 * std::sin(M_PI * elapsed), std::fmod(elapsed, 2.0) < 1.0 ? 1.0 : 0.0};
    // A missing row is still appended, with computed values in it; the statuses alone mark them as
    // unusable.
    const orphy_status ok = missing ? ORPHY_ERR_PORT_LOST : ORPHY_OK;
    const orphy_status statuses[2] = {ok, ok};
    const orphy_sample sample{k, elapsed, wall0 + elapsed, 0.0, 2, values, statuses};
    view.store().append(sample);
    ++samples;
  }
  view.store().end({samples, 0, 0, interrupted ? 1 : 0});
  std::fprintf(stderr, "%lu samples\n", samples);
  return 0;
}
