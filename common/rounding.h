#pragma once
// Real-to-integer conversions used throughout: nearest integer with halves away
// from zero, and truncation toward zero. Both saturate, so NaN, infinities and
// out-of-range values give a defined result instead of undefined behaviour:
// NaN gives INT32_MIN (what the hardware conversion yields), +inf and values
// above the range give INT32_MAX, -inf and values below give INT32_MIN.

#include <cmath>
#include <cstdint>
#include <limits>

namespace corvanta {

inline int32_t trunc_sat(double v) {
  if (std::isnan(v)) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

inline int32_t nint_sat(double v) {
  if (std::isnan(v)) return std::numeric_limits<int32_t>::min();
  // std::round rounds halves away from zero; it is exact for every double.
  return trunc_sat(std::round(v));
}

// Float overloads: the value is widened exactly, so the result is the same as
// rounding the float itself.
inline int32_t trunc_sat(float v) { return trunc_sat(static_cast<double>(v)); }
inline int32_t nint_sat(float v) { return nint_sat(static_cast<double>(v)); }

// Truncation toward zero into 64 bits, saturating the same way.
inline int64_t trunc_sat64(double v) {
  if (std::isnan(v)) return std::numeric_limits<int64_t>::min();
  // 2^63 is the first double beyond the range; every smaller one converts.
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace corvanta
