#pragma once
// The exponent of the power of two nearest to a count on a logarithmic scale:
// log10(n) / 0.30103 in single precision, rounded with halves away from zero.
// Exact for every power of two that fits in 32 bits. Counts below 1 give -1.

#include <cmath>
#include <cstdint>

#include "common/rounding.h"

namespace corvanta {

inline int32_t log2_nearest(int32_t n) {
  if (n < 1) return -1;
  return nint_sat(std::log10(static_cast<float>(n)) / 0.30103f);
}

}  // namespace corvanta
