#include "common/arctan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace corvanta {
namespace {

// Distance in units of the last place between two finite floats of one sign
// (or zeros).
int64_t ulps(float a, float b) {
  int32_t ia, ib;
  std::memcpy(&ia, &a, sizeof ia);
  std::memcpy(&ib, &b, sizeof ib);
  auto key = [](int32_t i) { return i < 0 ? -int64_t(i & 0x7fffffff) : int64_t(i); };
  return std::llabs(key(ia) - key(ib));
}

// Within one unit of the last place of the arctangent taken in double
// precision, across every branch of the reduction and its boundaries, and
// odd to the bit.
TEST(Arctan, WithinOneUnitAndOdd) {
  const float boundaries[] = {0x1p-29f, 7.0f / 16, 11.0f / 16, 19.0f / 16, 39.0f / 16, 0x1p25f};
  for (const float b : boundaries)
    for (const float x : {std::nextafter(b, 0.0f), b, std::nextafter(b, 1e30f)}) {
      const float expected = static_cast<float>(std::atan(double{x}));
      EXPECT_LE(ulps(arctan(x), expected), 1) << x;
    }
  // Every 4099th float from 2^-40 to 2^40.
  int checked = 0;
  for (uint32_t u = 0x2b800000u; u <= 0x53800000u; u += 4099u) {
    float x;
    std::memcpy(&x, &u, sizeof x);
    const float expected = static_cast<float>(std::atan(double{x}));
    const float got = arctan(x);
    ASSERT_LE(ulps(got, expected), 1) << x;
    ASSERT_EQ(arctan(-x), -got) << x;
    ++checked;
  }
  EXPECT_GT(checked, 100000);
}

TEST(Arctan, SpecialValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float half_pi = static_cast<float>(std::atan2(1.0, 0.0));
  EXPECT_EQ(arctan(inf), half_pi);
  EXPECT_EQ(arctan(-inf), -half_pi);
  EXPECT_EQ(arctan(1.0f), static_cast<float>(std::atan(1.0)));
  EXPECT_EQ(arctan(0.0f), 0.0f);
  EXPECT_TRUE(std::signbit(arctan(-0.0f)));
  EXPECT_EQ(arctan(1e-30f), 1e-30f);
  EXPECT_TRUE(std::isnan(arctan(std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
}  // namespace corvanta
