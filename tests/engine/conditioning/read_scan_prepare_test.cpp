// The prepared image READ_SCAN leaves: background removed, normalised,
// resampled, with tapered tails; the same bytes for any number of threads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/conditioning/scan_call.h"

namespace corvanta::testing {
namespace {

// Row r holds the constant r, rows every 0.1 m: the 1 m window spans 11
// rows, so the running median of the levels equals the row itself except
// within 5 rows of either end, where the cut window is lopsided.
TEST(ReadScanPrepare, RowRampLosesItsBackgroundExactly) {
  ScanCall scan(401, 256, 200, 0.1f);
  for (int32_t r = 1; r <= 401; ++r)
    for (int32_t c = 1; c <= 256; ++c) scan.data(c, r) = float(r);
  scan.run();
  ASSERT_EQ(scan.IERR, 0);

  // Residuals (r-6)/2 for rows 1..5 and (r-396)/2 for rows 397..401; the
  // row means are those residuals. SDP = SDN = sqrt(sum m^2 / (396 - 1)).
  const double sd = std::sqrt((0.25 + 1 + 2.25 + 4 + 6.25) / 395.0);
  const double A = std::min(2.5, 12.0 * sd);
  auto residual = [](int32_t r) { return r <= 5 ? (r - 6) / 2.0 : r >= 397 ? (r - 396) / 2.0 : 0.0; };
  for (int32_t r = 1; r <= 401; ++r) {
    const double want = residual(r) * 500.0 / A;
    for (int32_t c = 1; c <= 256; ++c)
      ASSERT_NEAR(scan.cell(c, 200 + r), want, 1e-5 * std::fabs(want)) << r << " " << c;
  }
  EXPECT_NEAR(scan.cell(1, 201), -558.3107, 1e-3);

  const int s = scan.find(" Subtracting background ...");
  ASSERT_GT(s, 0);
  EXPECT_EQ(scan.lines[size_t(s) - 1], "  ");
  EXPECT_EQ(scan.lines[size_t(s) + 1].substr(0, 15), " NPOS=396  SDP=");
  EXPECT_NEAR(std::stod(scan.lines[size_t(s) + 1].substr(15)), sd, 1e-6);
  EXPECT_EQ(scan.lines[size_t(s) + 2], " SLAV_MAX=2.5  SLAV_MIN=-2.5");
  EXPECT_EQ(scan.lines[size_t(s) + 3],
            " NX =  256  NY =    401  NORM= 0.447779E-02  SDSLAV= 0.186575E+00");
}

TEST(ReadScanPrepare, TailsMirrorTheDataWithTheirTaper) {
  ScanCall scan(401, 360);
  scan.fill_noise(21);
  scan.run();
  ASSERT_EQ(scan.IERR, 0);
  // 200 tail rows: factor exp(-ln(1000) ((k-1)/199)^2), 1 at k = 1,
  // 0.174761 at k = 101, 0.001 at k = 200.
  for (int32_t k = 1; k <= 200; ++k) {
    const double f = std::exp(-std::log(1000.0) * std::pow((k - 1) / 199.0, 2));
    for (int32_t c = 1; c <= 256; c += 15) {
      const double up = scan.cell(c, 201 + k) * f, down = scan.cell(c, 601 - k) * f;
      ASSERT_NEAR(scan.cell(c, 201 - k), up, 1e-6 * std::fabs(up) + 1e-9) << k;
      ASSERT_NEAR(scan.cell(c, 601 + k), down, 1e-6 * std::fabs(down) + 1e-9) << k;
    }
  }
}

TEST(ReadScanPrepare, NonFiniteSamplesCountAsMissing) {
  auto prepared = [](bool non_finite) {
    ScanCall scan(401, 360);
    scan.fill_noise(22);
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {std::nanf(""), inf, -inf};
    for (int32_t i = 0; i < 60; ++i) {
      float& v = scan.data(1 + (i * 37) % 360, 1 + (i * 53) % 401);
      v = non_finite ? odd[i % 3] : -999.0f;
    }
    scan.run();
    EXPECT_EQ(scan.IERR, 0);
    return scan.image;
  };
  const std::vector<float> with_nulls = prepared(false);
  const std::vector<float> with_non_finite = prepared(true);
  ASSERT_EQ(with_nulls.size(), with_non_finite.size());
  EXPECT_EQ(std::memcmp(with_nulls.data(), with_non_finite.data(), with_nulls.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace corvanta::testing
