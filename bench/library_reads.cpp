// orphy-bench-library: what a read costs through liborphy on an open session.
//
//   orphy-bench-library reads PORT BARE_PORT [RUNS]
//     Rounds of one orphy_read_volts(A0) on a session open on PORT and one
//     bare exchange (the 0.1 s pause, "XEA 0" CR written, a blocking wait for
//     the reply's CR, nothing else) on BARE_PORT, a second box that answers
//     alike. Prints the medians of wall and processor time of each, and of
//     the read's wall time minus the bare exchange's in the same round.
//   orphy-bench-library threads PORT_A PORT_B [READS]
//     READS reads of A0 on one session, then READS on each of two sessions
//     from two threads at once: the wall time of each, and their ratio.
//
// Prints "key=value" pairs on one line; failures= counts reads that did not
// return ORPHY_OK (or bare exchanges without a reply); exit code 1 if any.
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/run_statistics.h"
#include "orphy/orphy.h"

namespace {

using orphy::bench::median;

double clock_seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
double wall_now() { return clock_seconds(CLOCK_MONOTONIC); }
double cpu_now() { return clock_seconds(CLOCK_PROCESS_CPUTIME_ID); }

// The floor: what any driver must do for this reading, done the shortest way.
bool bare_exchange(int fd) {
  timespec pause{0, 100000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
  static const char command[] = "XEA 0\r";
  if (write(fd, command, sizeof command - 1) != static_cast<ssize_t>(sizeof command - 1)) return false;
  char buffer[256];
  for (;;) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 1000) <= 0) return false;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0 && std::memchr(buffer, '\r', static_cast<std::size_t>(got)) != nullptr) return true;
  }
}

orphy_box* open_box(const char* port) {
  orphy_box* box = nullptr;
  const orphy_status status = orphy_open(port, &box);
  if (status != ORPHY_OK) {
    char detail[512];
    orphy_last_error(detail, sizeof detail);
    std::fprintf(stderr, "orphy-bench-library: %s: %s (%s)\n", port, orphy_status_text(status), detail);
    std::exit(1);
  }
  return box;
}

int bench_reads(const char* port, const char* bare_port, int runs) {
  orphy_box* box = open_box(port);
  const int fd = open(bare_port, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(bare_port);
    return 1;
  }
  std::vector<double> read_wall, read_cpu, bare_wall, bare_cpu, above;
  int failures = 0;
  double volts = 0;
  // One round to warm up: the first read also opens nothing, but pages in.
  for (int round = -1; round < runs; ++round) {
    double wall = wall_now(), cpu = cpu_now();
    if (orphy_read_volts(box, 0, &volts) != ORPHY_OK) ++failures;
    const double library_wall = wall_now() - wall, library_cpu = cpu_now() - cpu;
    wall = wall_now();
    cpu = cpu_now();
    if (!bare_exchange(fd)) ++failures;
    const double floor_wall = wall_now() - wall, floor_cpu = cpu_now() - cpu;
    if (round < 0) continue;
    read_wall.push_back(library_wall * 1e3);
    read_cpu.push_back(library_cpu * 1e3);
    bare_wall.push_back(floor_wall * 1e3);
    bare_cpu.push_back(floor_cpu * 1e3);
    above.push_back((library_wall - floor_wall) * 1e3);
  }
  close(fd);
  orphy_close(box);
  std::printf(
      "reads=%d failures=%d volts=%.17g read_wall_ms_median=%.4f read_cpu_ms_median=%.4f "
      "bare_wall_ms_median=%.4f bare_cpu_ms_median=%.4f read_above_bare_ms_median=%.4f\n",
      runs, failures, volts, median(read_wall), median(read_cpu), median(bare_wall), median(bare_cpu),
      median(above));
  return failures == 0 ? 0 : 1;
}

int read_many(orphy_box* box, int reads) {
  int failures = 0;
  double volts = 0;
  for (int i = 0; i < reads; ++i)
    if (orphy_read_volts(box, 0, &volts) != ORPHY_OK) ++failures;
  return failures;
}

int bench_threads(const char* port_a, const char* port_b, int reads) {
  orphy_box* a = open_box(port_a);
  orphy_box* b = open_box(port_b);
  int failures = read_many(a, 1) + read_many(b, 1);  // warm-up

  double start = wall_now();
  failures += read_many(a, reads);
  const double one = wall_now() - start;

  int failures_a = 0, failures_b = 0;
  start = wall_now();
  std::thread first([&] { failures_a = read_many(a, reads); });
  std::thread second([&] { failures_b = read_many(b, reads); });
  first.join();
  second.join();
  const double two = wall_now() - start;
  failures += failures_a + failures_b;

  orphy_close(a);
  orphy_close(b);
  std::printf("reads=%d failures=%d one_session_s=%.4f two_sessions_s=%.4f ratio=%.4f\n", reads, failures, one, two,
              two / one);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "reads") == 0)
    return bench_reads(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 25);
  if (argc >= 4 && std::strcmp(argv[1], "threads") == 0)
    return bench_threads(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 10);
  std::fprintf(stderr, "usage: orphy-bench-library reads PORT BARE_PORT [RUNS] | threads PORT_A PORT_B [READS]\n");
  return 2;
}
