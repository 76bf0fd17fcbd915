/*
 * Tests the azimuthal Hartley transform. HARTLEY_FFT builds sine and related tables for a length
 * and then transforms. HARTLEY_TRANSFORM only reads tables already built for that length in the
 * given EngineState; otherwise it returns false and leaves the line untouched. The tests check
 * that both paths give the same bytes as the depth-family FHT_FFT, that tables are rebuilt once
 * per run state, and that the longest table holds the expected angles. They also check that stale
 * entries from a longer build are never read, and that parallel loops over prebuilt tables give
 * the serial bytes.
 */
#include "engine/conditioning/hartley_fft.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>

#include "engine/conditioning/fht_fft.h"
#include "engine/modules/module_variables.h"
#include "tests/engine/conditioning/transform_lines.h"
#include "tests/support/reference_dft.h"

namespace corvanta {
namespace {

using testing::Line;
using testing::same_bytes;

using AzimuthTransforms = testing::TransformTest;

TEST_F(AzimuthTransforms, ReadOnlyTransformMatchesTheBuildingOneAndTheDepthFamily) {
  for (int32_t n : {4, 8, 16, 64, 512}) {
    for (int32_t mode : {-3, -2, -1, 1, 2}) {
      SCOPED_TRACE("N=" + std::to_string(n) + " MODE=" + std::to_string(mode));
      const Line in = testing::random_line(n, uint32_t(n + mode));
      // Three identical copies, so any byte difference comes from the routine alone.
      Line built = in, read_only = in, depth = in;
      // Building first gives the read-only call tables for this n.
      HARTLEY_FFT(S, n, built, mode);
      EXPECT_TRUE(HARTLEY_TRANSFORM(S, n, read_only, mode));
      FHT_FFT(S, n, n, depth, mode);
      EXPECT_TRUE(same_bytes(read_only, built));
      EXPECT_TRUE(same_bytes(depth, built));
    }
  }
  // Tables built for another length, or none: the line is left alone.
  const Line in = testing::random_line(256, 1);
  Line line = in;
  // After the loop the tables were built for 512, so length 256 is refused.
  EXPECT_FALSE(HARTLEY_TRANSFORM(S, 256, line, -1));
  EXPECT_TRUE(same_bytes(line, in));
  EngineState fresh(listing);
  // A fresh state has built nothing, so even 512 is refused: the build is tracked per EngineState.
  EXPECT_FALSE(HARTLEY_TRANSFORM(fresh, 512, line, -1));
  EXPECT_TRUE(same_bytes(line, in));
}

TEST_F(AzimuthTransforms, TablesAreRebuiltOncePerRunOnly) {
  Line line(64);
  HARTLEY_FFT(S, 64, line, -1);
  // Angle 0 of the sine table is never read; a mark there shows a rebuild.
  MODULE_HARTLEY_mp_S9[0] = 42.0;
  // Same state and same length: no rebuild, so the mark survives.
  HARTLEY_FFT(S, 64, line, -1);
  EXPECT_EQ(MODULE_HARTLEY_mp_S9[0], 42.0);
  EngineState next_run(listing);
  // A new state rebuilds, which clears the mark and records the length.
  HARTLEY_FFT(next_run, 64, line, -1);
  EXPECT_EQ(MODULE_HARTLEY_mp_S9[0], 0.0);
  EXPECT_EQ(next_run.HARTLEY_BUILT_N, 64);
}

TEST_F(AzimuthTransforms, LongestLengthFillsTheWholeTable) {
  const int32_t n = kHartleyMaxLength;
  ASSERT_EQ(n, 131072);
  Line line(n);
  HARTLEY_FFT(S, n, line, 0);
  const double pi = 3.14159265358979323846;
  // Index n/4 is the quarter turn, where the sine is exactly 1. Index n/4 - 1 gives sin(pi/2 -
  // 2pi/n) = cos(2pi/n).
  EXPECT_EQ(MODULE_HARTLEY_mp_S9[32768], 1.0);
  EXPECT_EQ(MODULE_HARTLEY_mp_T9[32768], 1.0f);
  EXPECT_NEAR(MODULE_HARTLEY_mp_S9[1], std::sin(2.0 * pi / n), 1e-18);
  EXPECT_NEAR(MODULE_HARTLEY_mp_S9[32767], std::cos(2.0 * pi / n), 17 * std::ldexp(1.0, -52));
  EXPECT_NEAR(MODULE_HARTLEY_mp_H9 * 2.0 * std::cos(pi / n), 1.0, 1e-15);
  EXPECT_EQ(MODULE_HARTLEY_mp_M9[17], n);
  EXPECT_EQ(S.HARTLEY_NSQ, 256);
}

// After a longer build, a shorter one leaves stale entries past its own
// length; poisoning them shows the transform never reads them.
TEST_F(AzimuthTransforms, ShorterBuildReadsOnlyItsOwnEntries) {
  Line line(1024);
  HARTLEY_FFT(S, 1024, line, 0);
  HARTLEY_FFT(S, 64, line, 0);
  const double nan = std::nan("");
  // Entries 17 to 256 are left over from the 1024 build and lie past the 64-point quarter.
  for (int32_t k = 64 / 4 + 1; k <= 1024 / 4; ++k) {
    MODULE_HARTLEY_mp_S9[k] = nan;
    MODULE_HARTLEY_mp_T9[k] = float(nan);
  }
  for (int32_t j = 8; j < 32; ++j) MODULE_HARTLEY_mp_A9[j] = 0;

  const Line in = testing::random_line(64, 9);
  // Forward reference DFT in double precision. The tolerance grows with the length and the largest
  // magnitude.
  const auto want = testing::reference_dft(testing::widen(in), -1);
  line = in;
  EXPECT_TRUE(HARTLEY_TRANSFORM(S, 64, line, -2));
  for (int32_t i = 0; i < 64; ++i)
    EXPECT_LE(std::abs(std::complex<double>(line[i]) - want[i]),
              testing::tolerance(64, testing::max_abs(want)))
        << i;
}

// Lines transformed side by side in a parallel loop come out byte for byte
// as one after the other, whatever the number of threads.
TEST_F(AzimuthTransforms, ParallelLoopsGiveTheSerialBytes) {
  constexpr int32_t kRows = 48;
  constexpr int32_t kLx = 256;
  constexpr int32_t kLy = 1024;
  Line rows, cols;
  for (int32_t r = 0; r < kRows; ++r) {
    const Line a = testing::random_line(kLx, uint32_t(r));
    const Line b = testing::random_line(kLy, uint32_t(100 + r));
    rows.insert(rows.end(), a.begin(), a.end());
    cols.insert(cols.end(), b.begin(), b.end());
  }
  // Tables built on the calling thread, as the engine does before its loops.
  Line first(kLx);
  HARTLEY_FFT(S, kLx, first, -1);
  // Both table sets exist before the loop, so no thread has to build them.
  prepare_fht_tables(S, kLy);

  const int default_threads = omp_get_max_threads();
  auto run = [&](int threads, int32_t azimuth_mode, int32_t depth_mode) {
    Line r = rows, c = cols;
    // The azimuth transform gets only read access to the state inside the parallel loop.
    const EngineState& reader = S;
    omp_set_num_threads(threads);
#pragma omp parallel for schedule(static)
    for (int32_t i = 0; i < kRows; ++i) {
      (void)HARTLEY_TRANSFORM(reader, kLx, std::span(r).subspan(size_t(i) * kLx, kLx),
                              azimuth_mode);
      FHT_FFT(S, kLy, kLy, std::span(c).subspan(size_t(i) * kLy, kLy), depth_mode);
    }
    r.insert(r.end(), c.begin(), c.end());
    return r;
  };
  // Two pairs of modes with opposite signs in each direction.
  for (auto [azimuth_mode, depth_mode] : {std::pair{-1, 2}, std::pair{1, -2}}) {
    Line serial = rows;
    Line serial_cols = cols;
    for (int32_t i = 0; i < kRows; ++i) {
      EXPECT_TRUE(
          HARTLEY_TRANSFORM(S, kLx, std::span(serial).subspan(size_t(i) * kLx, kLx), azimuth_mode));
      FHT_FFT(S, kLy, kLy, std::span(serial_cols).subspan(size_t(i) * kLy, kLy), depth_mode);
    }
    serial.insert(serial.end(), serial_cols.begin(), serial_cols.end());
    for (int threads : {1, 2, 8})
      EXPECT_TRUE(same_bytes(run(threads, azimuth_mode, depth_mode), serial)) << threads;
  }
  omp_set_num_threads(default_threads);
  // The parallel runs left the recorded lengths as they were.
  EXPECT_EQ(S.HARTLEY_BUILT_N, kLx);
  EXPECT_EQ(S.FHT_BUILT_N, kLy);
}

}  // namespace
}  // namespace corvanta
