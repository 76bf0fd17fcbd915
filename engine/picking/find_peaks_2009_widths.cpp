#include "engine/picking/find_peaks_2009_widths.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "common/rounding.h"

namespace corvanta {

namespace {

// True when 1.5 W rows of side windows leave no candidate row between JSS and JFF.
bool too_tall(int32_t W, int32_t JSS, int32_t JFF) {
  const int64_t t = trunc_sat(1.5f * static_cast<float>(W));
  return 2 * t + 2 > int64_t{JFF} - JSS;
}

}  // namespace

std::vector<int32_t> window_widths(int32_t NAPP, int32_t JSS, int32_t JFF) {
  std::vector<int32_t> widths{1};
  int32_t s = 2;
  while (widths.back() < NAPP && !too_tall(widths.back(), JSS, JFF)) {
    const int32_t F = widths.back();
    if (static_cast<float>(s) / static_cast<float>(F) < 0.1f) s += 2;
    widths.push_back(F + s);
  }
  return widths;
}

float contrast_threshold(float AMPMIN, int32_t W) {
  const float fw = static_cast<float>(W);
  if (std::isnan(AMPMIN) || AMPMIN == -std::numeric_limits<float>::infinity())
    return -std::numeric_limits<float>::infinity();  // no contrast is below
  if (AMPMIN == std::numeric_limits<float>::infinity())
    return std::numeric_limits<float>::infinity();  // every finite one is
  // Floats in their order as integers (both zeros at 0); -infinity is below
  // and +infinity is not, so bisection finds the least float that is not.
  const auto key = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x80000000u) != 0 ? -int64_t(u & 0x7fffffffu) : int64_t(u);
  };
  const auto value = [](int64_t k) {
    const uint32_t u = k < 0 ? uint32_t(-k) | 0x80000000u : uint32_t(k);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
  };
  int64_t below = key(-std::numeric_limits<float>::infinity());
  int64_t not_below = key(std::numeric_limits<float>::infinity());
  while (not_below - below > 1) {
    const int64_t mid = below + (not_below - below) / 2;
    if (value(mid) / fw < AMPMIN)
      below = mid;
    else
      not_below = mid;
  }
  return value(not_below);
}

std::vector<WidthStep> width_steps(const std::vector<int32_t>& widths, float MINW, float AMPMIN,
                                   int32_t JSS, int32_t JFF) {
  std::vector<WidthStep> steps;
  int32_t prev = 1;
  int32_t a = 0;  // half-rows already summed into TSTORE
  for (const int32_t W : widths) {
    const int32_t J = (W - prev) / 2;
    if (static_cast<float>(W) < MINW) continue;
    if (too_tall(W, JSS, JFF)) break;
    const int32_t t15 = trunc_sat(1.5f * static_cast<float>(W));
    steps.push_back({W, J, a, JSS + t15 + 1, JFF - 1 - t15, contrast_threshold(AMPMIN, W)});
    a += J;
    prev = W;
  }
  return steps;
}

}  // namespace corvanta
