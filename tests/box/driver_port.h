// The box's link opened the way the driver opens its port, with the
// front end's line settings, and replies collected the way it collects them.
#pragma once

#include <string>
#include <vector>

namespace orphy::box_tests {

class DriverPort {
 public:
  explicit DriverPort(const std::string& path);
  ~DriverPort();
  DriverPort(const DriverPort&) = delete;
  DriverPort& operator=(const DriverPort&) = delete;

  void send(const std::string& bytes);
  // Every non-empty read until `carriage_returns` CRs have come or `seconds`
  // have passed, one string per read.
  std::vector<std::string> collect(int carriage_returns, double seconds);
  // The same, joined.
  std::string reply(int carriage_returns = 1, double seconds = 2.0);

 private:
  std::string path_;
};

std::string joined(const std::vector<std::string>& pieces);

}  // namespace orphy::box_tests
