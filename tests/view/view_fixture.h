// A live view on a loopback port with rows made here, and a client for it.
#pragma once

#include <httplib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/view/live_view.h"

namespace orphy::view::testing {

// A row of two channels (A0 in volts, B1 a bit): A0 = tick / 100, B1 = tick % 2;
// when missing, both readings failed as if the port was lost.
orphy_sample make_sample(unsigned long tick, bool missing, std::vector<double>& values,
                         std::vector<orphy_status>& statuses);

RecordingFacts two_channels();

// A connection to 127.0.0.1:port; -1 when it cannot be made (POSIX only:
// its tests use the descriptor with the system's calls).
int connect_loopback(int port);

// Sends `request` as it is on a new connection and returns everything the
// server sends until it closes (or 10 s pass): "" when nothing came.
// (view_fixture_sockets_posix.cpp, view_fixture_sockets_win32.cpp)
std::string raw_exchange(int port, const std::string& request);

// "HTTP/1.1 200 OK\r\n..." -> 200; 0 for anything else.
int status_of(const std::string& response);

class ViewFixture {
public:
  explicit ViewFixture(ListenAddress where = {}, std::optional<DownloadFormat> download = std::nullopt);

  // Appends rows for ticks [from, to); ticks in missing_ticks lose their readings.
  void append(unsigned long from, unsigned long to, const std::vector<unsigned long>& missing_ticks = {});

  // A client on 127.0.0.1 at the view's port.
  httplib::Client client() const;
  // path under the view's root (its token included when it has one).
  std::string path(const std::string& below) const;

  LiveView view;
};

}  // namespace orphy::view::testing
