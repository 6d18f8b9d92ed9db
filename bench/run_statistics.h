// Order statistics of a set of samples.
#pragma once

#include <vector>

namespace orphy::bench {

// The sample below which a share `fraction` (0..1) of the samples lie,
// nearest-rank; 0 for no samples.
double percentile(std::vector<double> samples, double fraction);

inline double median(const std::vector<double>& samples) { return percentile(samples, 0.5); }

}  // namespace orphy::bench
