/*
 * Starts a live view for a test, opens a recording of two channels in its store and appends rows
 * whose values follow from their tick alone, so a test can work out the expected response by hand.
 * The constructor does the starting, because client() and path() read the port and token of a
 * running view.
 */
#include "tests/view/view_fixture.h"

#include <algorithm>
#include <stdexcept>

namespace orphy::view::testing {

orphy_sample make_sample(unsigned long tick, bool missing, std::vector<double>& values,
                         std::vector<orphy_status>& statuses) {
  // The returned sample points into these two vectors, so they must outlive it and stay unchanged
  // while it is read.
  values = {tick / 100.0, static_cast<double>(tick % 2)};
  const orphy_status status = missing ? ORPHY_ERR_PORT_LOST : ORPHY_OK;
  statuses = {status, status};
  // Half a second per tick, the interval two_channels() declares: tick 3 lies at 1.5 s.
  return orphy_sample{tick, tick * 0.5, 1.7e9 + tick * 0.5, 0.0, 2, values.data(), statuses.data()};
}

int status_of(const std::string& response) {
  // The prefix takes 9 characters and the code 3 more, hence at least 12.
  if (!response.starts_with("HTTP/1.1 ") || response.size() < 12) return 0;
  return std::atoi(response.substr(9, 3).c_str());
}

RecordingFacts two_channels() { return RecordingFacts{{{"A0", "V"}, {"B1", ""}}, 0.5, 1000, 1.7e9}; }

ViewFixture::ViewFixture(ListenAddress where, std::optional<DownloadFormat> download)
    : view(std::move(where), std::move(download)) {
  if (const std::string error = view.start(); !error.empty()) throw std::runtime_error(error);
  view.store().begin(two_channels());
}

void ViewFixture::append(unsigned long from, unsigned long to, const std::vector<unsigned long>& missing_ticks) {
  std::vector<double> values;
  std::vector<orphy_status> statuses;
  for (unsigned long tick = from; tick < to; ++tick) {
    const bool missing = std::find(missing_ticks.begin(), missing_ticks.end(), tick) != missing_ticks.end();
    view.store().append(make_sample(tick, missing, values, statuses));
  }
}

httplib::Client ViewFixture::client() const {
  httplib::Client c("127.0.0.1", view.port());
  c.set_connection_timeout(5);
  c.set_read_timeout(5);
  return c;
}

std::string ViewFixture::path(const std::string& below) const {
  std::string path = "/";
  if (!view.token().empty()) path.append(view.token()).append("/");
  return path.append(below);
}

}  // namespace orphy::view::testing
