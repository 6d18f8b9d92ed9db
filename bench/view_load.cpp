// orphy-bench-view: a recording with its live view under many pages.
//
//   orphy-bench-view --pages N -- ORPHY record ... --view
//
// Starts the command, reads the view's address from its standard error,
// then N clients ask for new rows as the page does (every poll_ms) until the
// command ends. Prints one line: the command's processor time per wall time,
// the start lateness it reported, and how long after its sample each new
// point reached a client.
#include <httplib.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int poll_ms = 200;  // as the page

double wall_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Finds the quoted name with its colon, so a longer name ending in the same letters does not
// match, and returns -1 when it is absent.
double field(const std::string& body, const char* name) {
  const std::string key = std::string("\"") + name + "\":";
  const auto at = body.find(key);
  if (at == std::string::npos) return -1;
  return std::atof(body.c_str() + at + key.size());
}

// The two flags are set by main and polled by the clients without the lock. The figures under the
// mutex are merged by each client as it ends, and main reads them after joining them all.
struct Shared {
  std::atomic<bool> stop{false};
  std::atomic<bool> ending{false};  // the command printed its summary: its view goes away
  std::mutex mutex;
  std::vector<double> latencies;  // seconds
  unsigned long requests = 0;
  unsigned long failures = 0;
};

// One simulated page on its own thread. Its figures stay local until the end, so clients do not
// contend for the mutex while they are being timed.
void page(const std::string& host, int port, Shared& shared) {
  httplib::Client client(host, port);
  client.set_read_timeout(5);
  std::vector<double> latencies;
  unsigned long requests = 0, failures = 0;
  std::uint64_t next = 0;
  if (auto meta = client.Get("/meta"); !meta || meta->status != 200) ++failures;
  while (!shared.stop.load()) {
    const auto res = client.Get(("/rows?from=" + std::to_string(next)).c_str());
    ++requests;
    int wait = poll_ms;
    if (!res || res->status != 200) {
      // Once the summary is out, the server may vanish before stop is set, so a refused request is
      // then no failure.
      if (!shared.ending.load()) ++failures;
    } else {
      const auto got = static_cast<std::uint64_t>(field(res->body, "next"));
      // One latency per answer that brings new rows, measured to its last row only; older rows in
      // the same answer add none, so points= counts such answers.
      if (got > next) latencies.push_back(wall_now() - field(res->body, "lastWall"));
      next = got;
      // Still behind: with next at 500 and rows at 1200 the following request goes out at once
      // instead of after poll_ms.
      if (next < static_cast<std::uint64_t>(field(res->body, "rows"))) wait = 0;
    }
    // Sleeps in 10 ms slices, 20 for a full wait, so that stop is noticed quickly and the joins in
    // main are short.
    for (int slept = 0; slept < wait && !shared.stop.load(); slept += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard lock(shared.mutex);
  shared.latencies.insert(shared.latencies.end(), latencies.begin(), latencies.end());
  shared.requests += requests;
  shared.failures += failures;
}

double quantile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  int pages = 20;
  int first = 1;
  for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first)
    if (std::strcmp(argv[first], "--pages") == 0 && first + 1 < argc) pages = std::atoi(argv[++first]);
  if (first + 1 >= argc) {
    std::fprintf(stderr, "usage: orphy-bench-view [--pages N] -- ORPHY record ... --view\n");
    return 2;
  }
  int err[2];
  if (pipe(err) != 0) return 1;
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    // argv ends in a null pointer, so its tail serves directly as the command's argument list.
    // execv does no PATH search, so ORPHY must be a path.
    execv(argv[first + 1], argv + first + 1);
    std::perror(argv[first + 1]);
    // _exit, not exit, so the forked copy does not run the parent's exit handlers or flush its
    // stdio buffers.
    _exit(127);
  }
  // Without this the parent would hold a write end itself, and the read loop below would never see
  // end of file.
  close(err[1]);

  Shared shared;
  std::vector<std::thread> clients;
  std::string text;
  // The slash after the port makes the match wait until the whole number has arrived, even if a
  // read ends in the middle of it.
  const std::regex address(R"(view: http://([^/:]+):(\d+)/)");
  char buffer[4096];
  ssize_t got;
  // Runs until the command closes its standard error, which also keeps it from blocking on a full
  // pipe. Searches go over all text so far, since one phrase may be split between two reads.
  while ((got = read(err[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.find("start lateness:") != std::string::npos) shared.ending = true;
    std::smatch m;
    if (clients.empty() && std::regex_search(text, m, address)) {
      const std::string host = m[1];
      const int port = std::stoi(m[2]);
      for (int i = 0; i < pages; ++i) clients.emplace_back(page, host, port, std::ref(shared));
    }
  }
  int status = 0;
  rusage usage{};
  // Reaps the command and yields its own resource usage, so the processor time of the client
  // threads here stays out of the figure.
  wait4(child, &status, 0, &usage);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  shared.stop = true;
  for (auto& c : clients) c.join();

  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  std::smatch m;
  const std::regex lateness(R"(start lateness: median ([0-9.]+) ms, 99th percentile ([0-9.]+) ms)");
  const bool have_lateness = std::regex_search(text, m, lateness);
  // The share is of one processor: 1.5 s of processor time over 60 s gives 2.5. A command killed
  // by a signal is shown as 128 plus the signal number, so signal 9 gives exit=137.
  std::printf(
      "pages=%d wall_s=%.1f cpu_share_pct=%.3f cpu_s=%.3f lateness_median_ms=%s lateness_p99_ms=%s "
      "point_latency_median_ms=%.0f point_latency_p99_ms=%.0f point_latency_max_ms=%.0f points=%zu requests=%lu "
      "failures=%lu exit=%d\n",
      static_cast<int>(clients.size()), wall, 100.0 * cpu / wall, cpu,
      have_lateness ? m[1].str().c_str() : "none", have_lateness ? m[2].str().c_str() : "none",
      1000 * quantile(shared.latencies, 0.5), 1000 * quantile(shared.latencies, 0.99),
      1000 * quantile(shared.latencies, 1.0), shared.latencies.size(), shared.requests, shared.failures,
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  // Without an address or a lateness summary the figures mean little, so the command's captured
  // messages are passed on to show why, and the exit code is 1.
  if (!have_lateness || clients.empty()) std::fprintf(stderr, "%s", text.c_str());
  return clients.empty() || !have_lateness ? 1 : 0;
}
