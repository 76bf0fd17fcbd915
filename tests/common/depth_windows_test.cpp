#include "common/depth_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace corvanta {
namespace {

std::vector<int64_t> counts(const DepthWindowPlan& plan) {
  std::vector<int64_t> c;
  for (const auto& level : plan.levels) c.push_back(level.windows);
  return c;
}

TEST(DepthWindows, LevelsHalveThenEndNearOneWindowPerEvent) {
  struct Case {
    float ztop, zbot, fden;
    std::vector<int64_t> per_level;
  };
  const Case cases[] = {
      // 100 events: x = 6.64, so the level after 64 windows holds trunc(64 * 2^0.64) = 99.
      {0.0f, 100.0f, 1.0f, {1, 2, 4, 8, 16, 32, 64, 99}},
      {0.0f, 2.0f, 1.0f, {1, 2}},
      {0.0f, 4.0f, 1.0f, {1, 2, 4}},
      {0.0f, 5.0f, 1.0f, {1, 2, 5}},
      {0.0f, 10.0f, 1.0f, {1, 2, 4, 10}},
      {1000.0f, 1100.0f, 2.0f, {1, 2, 4, 8, 16, 32, 64, 128, 199}},
      {0.0f, 0.7f, 1.0f, {1}},    // fewer than one event still gets the whole interval
      {0.0f, 0.5f, 1.0f, {}},     // half an event: no level at all
      {0.0f, 100.0f, 0.0f, {}},   // no event frequency
      {0.0f, 100.0f, -1.0f, {}},
      {0.0f, 100.0f, NAN, {}},
      {100.0f, 0.0f, 1.0f, {}},   // depths upside down
  };
  for (const auto& c : cases) {
    const DepthWindowPlan plan = plan_depth_windows(c.ztop, c.zbot, c.fden);
    EXPECT_EQ(counts(plan), c.per_level) << c.ztop << ".." << c.zbot << " fDen " << c.fden;
    int64_t total = 0;
    for (int64_t n : c.per_level) total += n;
    EXPECT_EQ(plan.total, total);
    EXPECT_EQ(depth_window_count(c.ztop, c.zbot, c.fden), total);
  }
}

TEST(DepthWindows, LengthsCoverTheIntervalDownToOneOverFden) {
  const DepthWindowPlan plan = plan_depth_windows(0.0f, 4.0f, 1.0f);
  ASSERT_EQ(plan.levels.size(), 3u);
  EXPECT_EQ(plan.levels[0].length, 4.0);
  EXPECT_EQ(plan.levels[1].length, 2.0);
  EXPECT_EQ(plan.levels[2].length, 1.0);
  // 100 m: 64 windows of 100/64 m, then windows of 100/(64a) m, a little over 1 m.
  const DepthWindowPlan hundred = plan_depth_windows(0.0f, 100.0f, 1.0f);
  ASSERT_EQ(hundred.levels.size(), 8u);
  EXPECT_EQ(hundred.levels[6].length, 100.0 / 64.0);
  EXPECT_GT(hundred.levels[7].length, 1.0);
  EXPECT_LT(hundred.levels[7].length, 100.0 / 99.0);
}

TEST(DepthWindows, CountThatNoInt32CanHoldIsRefused) {
  const DepthWindowPlan plan = plan_depth_windows(0.0f, 3000.0f, 1.0e6f);
  EXPECT_TRUE(plan.too_many);
  EXPECT_TRUE(plan.levels.empty());
  EXPECT_EQ(depth_window_count(0.0f, 3000.0f, 1.0e6f), -1);
  EXPECT_EQ(depth_window_count(0.0f, 1.0f, 1.0e30f), -1);
  EXPECT_FALSE(plan_depth_windows(0.0f, 3000.0f, 1.0f).too_many);
}

}  // namespace
}  // namespace corvanta
