// Under wine64, beside orphy-box on Com2: how late a recording's deadline
// wait wakes, and how long a read of A0 takes when the reply wait blocks
// until the first byte (library sessions) or looks every millisecond (the
// programs), each beside what it replaced. Prints "name median_ms p99_ms" lines.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/run_statistics.h"
#include "clock/clock.h"
#include "lib/recording/stop_signal.h"
#include "serial/serial_port.h"

namespace {

using orphy::bench::percentile;

void print(const char* name, const std::vector<double>& seconds) {
  std::printf("%s %.3f %.3f\n", name, percentile(seconds, 0.5) * 1e3, percentile(seconds, 0.99) * 1e3);
}

std::vector<double> deadline_lateness(int count, double wait) {
  orphy::recording::StopSignal stop;
  std::vector<double> late;
  for (int i = 0; i < count; ++i) {
    const double start = orphy::monotonic_seconds();
    stop.wait(wait);
    late.push_back(orphy::monotonic_seconds() - start - wait);
  }
  return late;
}

// From the command's last byte written to the reply's CR read, with no
// pause before the command: the wait's own cost beside the line's.
bool exchange_times(bool event_waits, int count, std::vector<double>& times) {
  orphy::SerialPort port;
  port.set_event_waits(event_waits);
  if (!port.open("Com2:", orphy::front_end_line_settings, 1000).ok()) return false;
  for (int i = 0; i < count; ++i) {
    const double start = orphy::monotonic_seconds();
    port.write("XEA 0\r");
    std::string reply;
    while (reply.find('\r') == std::string::npos) {
      if (orphy::monotonic_seconds() - start > 1.0) return false;
      port.wait_readable(1.0);
      reply += port.read_available();
    }
    times.push_back(orphy::monotonic_seconds() - start);
  }
  port.close();
  return true;
}

// The wait the recordings had before: an event wait of whole milliseconds.
std::vector<double> millisecond_wait_lateness(int count, double wait) {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<double> late;
  for (int i = 0; i < count; ++i) {
    const double start = orphy::monotonic_seconds();
    WaitForSingleObject(event, static_cast<DWORD>(std::ceil(wait * 1000.0)));
    late.push_back(orphy::monotonic_seconds() - start - wait);
  }
  CloseHandle(event);
  return late;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  print("deadline_wait_lateness_5ms", deadline_lateness(count, 0.005));
  print("deadline_wait_lateness_100ms", deadline_lateness(count / 10 + 1, 0.1));

  print("deadline_wait_lateness_5ms_millisecond_event", millisecond_wait_lateness(count, 0.005));
  for (const bool event_waits : {true, false}) {
    std::vector<double> times;
    if (!exchange_times(event_waits, count, times)) {
      std::fprintf(stderr, "no box answers on Com2:\n");
      return 1;
    }
    print(event_waits ? "exchange_first_byte_wait" : "exchange_millisecond_polling", times);
  }
  return 0;
}
