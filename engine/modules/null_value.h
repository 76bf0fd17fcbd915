#pragma once
// The null test of the images: a value is null when, rounded to the nearest
// integer (halves away from zero), it equals the null value rounded the same
// way. Compared in floating point, so that values beyond the int32 range,
// infinities and NaN need no conversion.

#include <cmath>

namespace corvanta {

inline bool is_null_value(float v, float null_value) {
  return std::round(double{v}) == std::round(double{null_value});
}

// An input sample carries no amplitude when it is null or not finite: NaN
// and infinities would otherwise spread through every row statistic.
inline bool is_missing_sample(float v, float null_value) {
  return !std::isfinite(v) || is_null_value(v, null_value);
}

}  // namespace corvanta
