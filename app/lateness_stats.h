// Start lateness of the samples, in fixed bins so that memory stays flat
// however long the recording: median and 99th percentile to 10 us.
#pragma once

#include <array>
#include <cstdint>

namespace orphy::app {

class LatenessStats {
 public:
  void add(double seconds);
  unsigned long count() const { return count_; }
  // The lower edge of the bin that holds that share of the samples (10 us
  // steps); 0 when empty.
  double quantile(double share) const;
  double last() const { return last_; }
  double worst() const { return worst_; }

 private:
  static constexpr double bin_seconds = 10e-6;
  static constexpr std::size_t bins = 10000;  // up to 100 ms, then one bin for the rest
  std::array<std::uint32_t, bins + 1> counts_{};
  unsigned long count_ = 0;
  double last_ = 0;
  double worst_ = 0;
};

}  // namespace orphy::app
