/*
 * Counts each start delay in a fixed bin and answers quantiles by walking the bins from the lowest
 * up, so no sample is stored.
 */
#include "app/lateness_stats.h"

#include <algorithm>
#include <cmath>

namespace orphy::app {

void LatenessStats::add(double seconds) {
  const double late = std::max(seconds, 0.0);
  // Whole microseconds first, so that 100 us falls in the bin from 100 us.
  const double microseconds = std::round(std::min(late, 1e6) * 1e6);
  const auto bin = static_cast<std::size_t>(microseconds / (bin_seconds * 1e6));
  const std::size_t index = std::min(bin, bins);
  ++counts_[index];
  ++count_;
  last_ = late;
  worst_ = std::max(worst_, late);
}

double LatenessStats::quantile(double share) const {
  if (count_ == 0) return 0;
  const auto wanted = static_cast<unsigned long>(std::ceil(share * static_cast<double>(count_)));
  unsigned long seen = 0;
  for (std::size_t i = 0; i < bins; ++i) {
    seen += counts_[i];
    // The rank is at least 1. A lone 9.6 us sample rounds to 10 us and lands in bin 1, whose edge
    // lies above it, so worst_ caps the answer.
    if (seen >= std::max(wanted, 1ul)) return std::min(static_cast<double>(i) * bin_seconds, worst_);
  }
  return worst_;
}

}  // namespace orphy::app
