#include "common/depth_windows.h"

#include <cmath>

namespace corvanta {

// The mixture of double and single precision is deliberate: the window
// count of the finest level depends on the last bit of these values.
DepthWindowPlan plan_depth_windows(float ZTOP, float ZBOT, float fDen) {
  DepthWindowPlan plan;
  const double L = static_cast<double>(ZBOT) - static_cast<double>(ZTOP);
  const float recip = 1.0f / fDen;
  const double N = L / static_cast<double>(recip);
  // No level for N <= 0.5; a non-positive or non-finite fDen lands here too.
  if (!(N > 0.5) || !std::isfinite(N)) return plan;
  const float x = static_cast<float>(std::log(N) / 0.6931471805599453);
  if (x > 62.0f) {
    plan.too_many = true;
    return plan;
  }
  int K = static_cast<int>(x);
  const float f = x - static_cast<float>(K);
  float a;
  if (f <= 0.5f) {
    a = std::exp((f + 1.0f) * 0.6931472f);
  } else {
    a = std::exp(f * 0.6931472f);
    ++K;
  }
  int64_t count = 1;
  double length = L;
  for (int l = 1; l <= K + 1; ++l) {
    plan.levels.push_back({count, length});
    plan.total += count;
    if (plan.total > kMaxDepthWindows) {
      plan = DepthWindowPlan{};
      plan.too_many = true;
      return plan;
    }
    if (l < K) {
      length /= 2.0;
      count *= 2;
    } else if (l == K) {
      length /= static_cast<double>(a);
      count = static_cast<int64_t>(static_cast<float>(count) * a);
    }
  }
  return plan;
}

int64_t depth_window_count(float ZTOP, float ZBOT, float fDen) {
  const DepthWindowPlan plan = plan_depth_windows(ZTOP, ZBOT, fDen);
  return plan.too_many ? -1 : plan.total;
}

}  // namespace corvanta
