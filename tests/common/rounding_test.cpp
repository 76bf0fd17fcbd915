/*
 * Tests nint_sat and trunc_sat, which convert floats and doubles to int32_t by nearest (halves
 * away from zero) and toward zero. Out-of-range values, infinities and NaN saturate. It also tests
 * sind and cosd, which are exact at right angles and bit-for-bit symmetric.
 */
#include "common/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/degree_trig.h"

namespace corvanta {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(Rounding, NearestHalvesAwayFromZero) {
  EXPECT_EQ(nint_sat(2.5f), 3);
  EXPECT_EQ(nint_sat(-2.5f), -3);
  EXPECT_EQ(nint_sat(0.5f), 1);
  EXPECT_EQ(nint_sat(-0.5f), -1);
  // Adding one half in float would round 0.99999997 up to 1 here, so this case must still give 0.
  EXPECT_EQ(nint_sat(0.49999997f), 0);  // the largest float below one half
  EXPECT_EQ(nint_sat(1.4999999f), 1);
  EXPECT_EQ(nint_sat(-7.6), -8);
}

TEST(Rounding, TruncationTowardZero) {
  EXPECT_EQ(trunc_sat(2.7f), 2);
  EXPECT_EQ(trunc_sat(-2.7f), -2);
  EXPECT_EQ(trunc_sat(-0.9), 0);
}

TEST(Rounding, SaturatesInsteadOfUndefinedBehaviour) {
  EXPECT_EQ(nint_sat(1.0e10f), kMax);
  EXPECT_EQ(nint_sat(-1.0e10), kMin);
  EXPECT_EQ(nint_sat(std::numeric_limits<float>::infinity()), kMax);
  EXPECT_EQ(nint_sat(-std::numeric_limits<double>::infinity()), kMin);
  // NaN maps to the minimum, the same as negative overflow.
  EXPECT_EQ(nint_sat(std::nanf("")), kMin);
  EXPECT_EQ(trunc_sat(3.0e9), kMax);
  EXPECT_EQ(trunc_sat(std::nan("")), kMin);
  // These values lie within one half of the limits, so they round onto the limits rather than past
  // them.
  EXPECT_EQ(nint_sat(2147483647.4), kMax);
  EXPECT_EQ(nint_sat(-2147483648.4), kMin);
}

TEST(DegreeTrig, ExactAtRightAngles) {
  EXPECT_EQ(sind(0.0f), 0.0f);
  EXPECT_EQ(sind(90.0f), 1.0f);
  EXPECT_EQ(sind(180.0f), 0.0f);
  EXPECT_EQ(sind(270.0f), -1.0f);
  EXPECT_EQ(sind(-90.0f), -1.0f);
  // An angle above a full turn, 450, must reduce exactly to 90.
  EXPECT_EQ(sind(450.0f), 1.0f);
  EXPECT_EQ(cosd(90.0f), 0.0f);
  EXPECT_EQ(cosd(180.0f), -1.0f);
  EXPECT_EQ(cosd(-180.0f), -1.0f);
  EXPECT_EQ(cosd(360.0f), 1.0f);
}

TEST(DegreeTrig, OtherAnglesThroughTheDegreeFactor) {
  EXPECT_NEAR(sind(30.0f), 0.5f, 1e-6f);
  EXPECT_NEAR(cosd(60.0f), 0.5f, 1e-6f);
  EXPECT_NEAR(sind(-45.0f), -std::sqrt(0.5f), 1e-6f);
  EXPECT_TRUE(std::isnan(sind(std::numeric_limits<float>::infinity())));
}

// Sinusoid templates are symmetric about their quarter-turn column only when
// the sine is exactly symmetric about 90 degrees.
TEST(DegreeTrig, ExactlySymmetric) {
  // lx is a power of two, so each step of 360/lx degrees is exact and every angle is an exact
  // multiple of it.
  for (int lx : {64, 256, 1024}) {
    const float step = 360.0f / static_cast<float>(lx);
    for (int i = 0; i < lx; ++i) {
      const float a = static_cast<float>(i) * step;
      ASSERT_EQ(sind(a), sind(180.0f - a)) << a;
      ASSERT_EQ(sind(-a), -sind(a)) << a;
      ASSERT_EQ(sind(360.0f - a), -sind(a)) << a;
      ASSERT_EQ(cosd(a), cosd(-a)) << a;
      ASSERT_EQ(cosd(180.0f - a), -cosd(a)) << a;
    }
  }
}

}  // namespace
}  // namespace corvanta
