// Whole picking runs through the exported entry: a planted sinusoid and a
// planted breakout pair come back as candidates and events where they were
// planted, and the candidates do not depend on the number of threads.

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/picking/planted_events.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {
namespace {

// 256 columns over a full turn (the working grid's own columns), 401 data
// rows of 2.5 mm from 1000 m (grid rows 201 to 601), a 0.2 m hole.
constexpr int32_t kCols = 256;

StandardRun sinusoid_run() {
  StandardRun run(1, 401, kCols);
  run.fill_noise(5, 2.0f);
  // Half-height 20 rows of 2.5 mm on a 0.1 m radius: core angle
  // atan(0.1 / 0.05) = 63.43 degrees, dip 26.57 degrees.
  plant_sinusoid(run, 20, 33, 201, 100.0f);
  run.params.iPkpik = 1;
  run.params.fCaMin = 60.0f;
  run.params.fCaMax = 66.0f;
  run.params.fCaInc = 0.0f;  // every whole-row half-height from 18 to 23
  run.params.nClass = 0;
  run.APPMAX = 0.0125f;  // widths 1, 3, 5
  return run;
}

StandardRun breakout_run() {
  StandardRun run(-1, 401, kCols);  // dark events, lengths 0.5 to 0.1 m
  run.fill_noise(6, 2.0f);
  plant_breakout(run, 20, 3, 150, 250, -100.0f);
  run.params.nClass = 0;
  run.params.fAmpMin = 500.0f;  // far above the noise once normalised
  return run;
}

TEST(PickingRun, PlantedSinusoidGivesItsCandidateAndEvent) {
  TempDir dir;
  StandardRun run = sinusoid_run();
  const std::string bytes = run_keeping_picks(run);
  ASSERT_EQ(run.IERR, 0);
  const float CA = float(std::atan(0.1 / 0.05) * 180.0 / M_PI);
  int found = 0;
  for (const Candidate& c : candidates(bytes))
    if (c.ICOL == 33 && c.IROW == 401 && c.IWIDTH == 1 && std::fabs(c.TRIAL - CA) < 1e-3f &&
        c.CONT == 100.0f && c.AMP > 0.0f)
      ++found;
  EXPECT_EQ(found, 1);

  // The first event: depth, azimuth of the deepest point, dip, code,
  // amplitude, deviation, continuity, aperture (one row across the plane).
  ASSERT_GE(run.params.iDestNbData, 1);
  const float* e = run.dest.data();
  EXPECT_NEAR(e[0], 1000.5f, 1e-4f);
  EXPECT_NEAR(e[1], 32 * 360.0 / 256 + 90, 1e-4);
  EXPECT_NEAR(e[2], std::atan(0.05 / 0.1) * 180.0 / M_PI, 1e-3);
  EXPECT_EQ(e[3], 1.0f);
  EXPECT_GT(e[4], 0.0f);
  EXPECT_EQ(e[6], 100.0f);
  EXPECT_NEAR(e[7], 0.0025 * std::sin(std::atan(0.1 / 0.05)), 1e-6);
}

TEST(PickingRun, PlantedBreakoutPairGivesTwinEvents) {
  TempDir dir;
  StandardRun run = breakout_run();
  const std::string bytes = run_keeping_picks(run);
  ASSERT_EQ(run.IERR, 0);
  const auto recs = candidates(bytes);
  ASSERT_FALSE(recs.empty());
  for (const Candidate& c : recs) {
    EXPECT_NEAR(c.ICOL, 20, 1);
    EXPECT_TRUE(c.IROW >= 200 + 150 && c.IROW <= 200 + 250) << c.IROW;
    EXPECT_EQ(c.IWIDTH, 210);
    EXPECT_TRUE(c.SDEV == c.TRIAL && c.CONT == c.TRIAL && c.ROUGH == c.TRIAL);
    EXPECT_LT(c.AMP, 0.0f);  // the response times the polarity -1
  }
  const int32_t n = run.params.iDestNbData;
  ASSERT_GE(n, 2);
  ASSERT_EQ(n % 2, 0);
  for (int32_t i = 0; i < n; ++i) {
    const float* e = run.dest.data() + size_t(i) * 9;
    const double azimuth = 19 * 360.0 / 256 + (i < n / 2 ? 0.0 : 180.0);
    EXPECT_NEAR(e[1], azimuth, 360.0 / 256 + 1e-3) << i;
    EXPECT_TRUE(e[0] >= 1000.0f + 149 * 0.0025f && e[0] <= 1000.0f + 249 * 0.0025f) << e[0];
  }
}

TEST(PickingRun, SameCandidatesAndEventsWhateverTheThreadCount) {
  const int saved = omp_get_max_threads();
  for (bool sinusoids : {true, false}) {
    std::string first_bytes;
    std::vector<float> first_dest;
    for (int threads : {1, 2, 8}) {
      TempDir dir;
      StandardRun run = sinusoids ? sinusoid_run() : breakout_run();
      if (sinusoids) {
        run.params.fAmpMin = 1.0f;  // plenty of candidates, scatter or not
        run.params.fDct = 1.0e6f;
        run.THICK = -2.0f;
      } else {
        run.params.fAmpMin = 5.0f;
      }
      omp_set_num_threads(threads);
      const std::string bytes = run_keeping_picks(run);
      ASSERT_EQ(run.IERR, 0);
      if (threads == 1) {
        EXPECT_GT(candidates(bytes).size(), 50u) << sinusoids;
        first_bytes = bytes;
        first_dest = run.dest;
      } else {
        EXPECT_EQ(bytes, first_bytes) << sinusoids << " " << threads;
        EXPECT_EQ(run.dest, first_dest) << sinusoids << " " << threads;
      }
    }
  }
  omp_set_num_threads(saved);
}

}  // namespace
}  // namespace corvanta::testing
