// orphy-bench-runs: runs programs many times and prints, one line for each,
// the wall time, processor time and peak resident size of its runs, as the
// kernel accounts them to the child (wait4).
//
//   orphy-bench-runs [--runs N] [--warm-up N] -- PROGRAM [ARGUMENTS...] [-- PROGRAM ...]
//
// Several programs take turns, one run each per round, so that they all
// meet the same machine; every program after the first also gets the median
// of its wall time minus the first's in the same round.
//
// Prints "key=value" pairs; `output` is the standard output of the first
// timed run with CR, LF, space and backslash escaped, and `same_output`
// tells whether every run printed the same.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "bench/run_statistics.h"

namespace {

struct RunFigures {
  bool ok = false;         // started, and ended with exit code 0
  double wall_seconds = 0;
  double cpu_seconds = 0;  // user + system
  long maxrss_kib = 0;
  std::string output;
};

double monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

RunFigures run_once(char* const* argv) {
  RunFigures figures;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return figures;
  const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);

  // fork, not vfork or posix_spawn: a child that shares this process's
  // memory until exec is charged this process's peak resident size by the
  // kernel (ru_maxrss), while a forked child starts with only its own copy
  // of the little that is private here. The clock starts once fork has
  // returned: copying this process's page tables (0.1 ms in a virtual
  // machine) is the measuring tool's cost, not the run's.
  const pid_t pid = fork();
  const double started = monotonic_now();
  if (pid == 0) {
    dup2(null_in, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    execv(argv[0], argv);
    std::fprintf(stderr, "orphy-bench-runs: cannot start %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  close(out[1]);
  close(null_in);
  if (pid < 0) {
    close(out[0]);
    return figures;
  }
  // Blocking reads until the child closes its output: the child never
  // waits on a full pipe, and this process sleeps meanwhile.
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got > 0) {
      figures.output.append(buffer, static_cast<std::size_t>(got));
    } else if (!(got < 0 && errno == EINTR)) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return figures;
  }
  figures.wall_seconds = monotonic_now() - started;
  figures.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  figures.maxrss_kib = usage.ru_maxrss;
  figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return figures;
}

std::string escaped(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\r') shown += "\\r";
    else if (c == '\n') shown += "\\n";
    else if (c == '\\') shown += "\\\\";
    else if (c == ' ') shown += "\\x20";
    else shown += c;
  }
  return shown;
}

int usage_error() {
  std::fputs("usage: orphy-bench-runs [--runs N] [--warm-up N] -- PROGRAM [ARGUMENTS...] [-- PROGRAM ...]\n", stderr);
  return 2;
}

struct Program {
  std::vector<char*> argv;  // null-terminated
  std::vector<double> wall_ms, cpu_ms, cpu_share_pct, maxrss_kib, wall_minus_first_ms;
  int failures = 0;
  bool same_output = true;
  std::string first_output;

  void record(const RunFigures& figures, bool first_run) {
    if (!figures.ok) ++failures;
    if (first_run) first_output = figures.output;
    same_output = same_output && figures.output == first_output;
    wall_ms.push_back(figures.wall_seconds * 1e3);
    cpu_ms.push_back(figures.cpu_seconds * 1e3);
    cpu_share_pct.push_back(figures.wall_seconds > 0 ? 100.0 * figures.cpu_seconds / figures.wall_seconds : 0.0);
    maxrss_kib.push_back(static_cast<double>(figures.maxrss_kib));
  }

  void print(std::size_t index) const {
    using orphy::bench::median;
    using orphy::bench::percentile;
    std::printf(
        "program=%zu runs=%zu failures=%d wall_ms_median=%.3f wall_ms_min=%.3f wall_ms_max=%.3f cpu_ms_median=%.3f "
        "cpu_share_pct_median=%.3f maxrss_kib_median=%.0f maxrss_kib_max=%.0f",
        index, wall_ms.size(), failures, median(wall_ms), percentile(wall_ms, 0.0), percentile(wall_ms, 1.0),
        median(cpu_ms), median(cpu_share_pct), median(maxrss_kib), percentile(maxrss_kib, 1.0));
    if (!wall_minus_first_ms.empty()) std::printf(" wall_minus_first_ms_median=%.3f", median(wall_minus_first_ms));
    std::printf(" same_output=%s output=%s\n", same_output ? "yes" : "no", escaped(first_output).c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 21;
  int warm_up = 2;
  int at = 1;
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
    const bool has_value = at + 1 < argc;
    if (std::strcmp(argv[at], "--runs") == 0 && has_value) {
      runs = std::atoi(argv[++at]);
    } else if (std::strcmp(argv[at], "--warm-up") == 0 && has_value) {
      warm_up = std::atoi(argv[++at]);
    } else {
      return usage_error();
    }
  }
  if (runs < 1 || warm_up < 0) return usage_error();

  std::vector<Program> programs;
  for (; at < argc; ++at) {
    if (std::strcmp(argv[at], "--") == 0) {
      programs.emplace_back();
    } else if (!programs.empty()) {
      programs.back().argv.push_back(argv[at]);
    }
  }
  for (Program& program : programs) {
    if (program.argv.empty()) return usage_error();
    program.argv.push_back(nullptr);
  }
  if (programs.empty()) return usage_error();

  // Warm-up runs bring the programs' pages into the page cache.
  for (int i = 0; i < warm_up; ++i)
    for (const Program& program : programs) run_once(program.argv.data());

  for (int i = 0; i < runs; ++i) {
    double first_wall_ms = 0;
    for (std::size_t p = 0; p < programs.size(); ++p) {
      const RunFigures figures = run_once(programs[p].argv.data());
      programs[p].record(figures, i == 0);
      if (p == 0) first_wall_ms = figures.wall_seconds * 1e3;
      else programs[p].wall_minus_first_ms.push_back(figures.wall_seconds * 1e3 - first_wall_ms);
    }
  }

  int failures = 0;
  for (std::size_t p = 0; p < programs.size(); ++p) {
    programs[p].print(p);
    failures += programs[p].failures;
  }
  return failures == 0 ? 0 : 1;
}
