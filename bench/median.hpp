#pragma once

#include <algorithm>
#include <vector>

namespace kelvo::bench {

// The middle sample (the upper one of an even count): what the benchmarks compare, as it shrugs off the
// odd run a loaded machine slows.
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace kelvo::bench
