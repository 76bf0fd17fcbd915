// Whole picking runs through the exported entry: a planted sinusoid and a
// planted breakout pair come back as candidates and events where they were
// planted, and the candidates do not depend on the number of threads.

#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/engine_caller.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {
namespace {

// 256 columns over a full turn (the working grid's own columns), 401 data
// rows of 2.5 mm from 1000 m (grid rows 201 to 601), a 0.2 m hole.
constexpr int32_t kCols = 256;

struct Candidate {
  float TRIAL;
  int32_t ICOL, IROW;
  float SDEV, AMP, CONT;
  int32_t IWIDTH;
  float ROUGH;
};
static_assert(sizeof(Candidate) == 32);

// Runs the engine while a second name holds on to the picks file, which the
// engine fills in place and deletes after ranking. Returns the file's bytes.
std::string run_keeping_picks(StandardRun& run) {
  write_file("PICKS.fil", "");
  EXPECT_EQ(link("PICKS.fil", "kept.fil"), 0);
  call_engine(run);
  const std::string bytes = read_file("kept.fil");
  std::remove("kept.fil");
  return bytes;
}

// The candidates after the two header records; every record framed by its
// length, 32 bytes, before and after.
std::vector<Candidate> candidates(const std::string& bytes) {
  std::vector<Candidate> out;
  size_t at = 0;
  for (int record = 0; at + 4 <= bytes.size(); ++record) {
    uint32_t n = 0, tail = 0;
    std::memcpy(&n, bytes.data() + at, 4);
    EXPECT_LE(at + 8 + n, bytes.size());
    if (at + 8 + n > bytes.size()) break;
    std::memcpy(&tail, bytes.data() + at + 4 + n, 4);
    EXPECT_EQ(tail, n);
    if (record >= 2) {
      EXPECT_EQ(n, 32u);
      Candidate c;
      std::memcpy(&c, bytes.data() + at + 4, sizeof c);
      out.push_back(c);
    }
    at += 8 + n;
  }
  EXPECT_EQ(at, bytes.size());
  return out;
}

// Adds `v` along a sinusoid of half-height `a` rows that starts at column N0
// on data row `row0`; rows grow with depth.
void plant_sinusoid(StandardRun& run, int32_t a, int32_t N0, int32_t row0, float v) {
  for (int32_t p = 0; p < kCols; ++p) {
    const int32_t q = int32_t(std::lround(a * std::sin(2.0 * M_PI * p / kCols)));
    run.data((N0 - 1 + p) % kCols + 1, row0 + q) += v;
  }
}

// Two dark bands of 7 columns half a turn apart on data rows 150 to 250.
void plant_breakout(StandardRun& run, int32_t c0) {
  for (int32_t half : {0, kCols / 2})
    for (int32_t u = -3; u <= 3; ++u)
      for (int32_t r = 150; r <= 250; ++r) run.data(c0 + half + u, r) -= 100.0f;
}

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
  plant_breakout(run, 20);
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
