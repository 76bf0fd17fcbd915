#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "common/depth_windows.h"
#include "driver/run_record.h"
#include "engine/corvanta17.h"
#include "tests/support/standard_run.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

TEST(PickCapacity, ClassicFormulaAndItsShortfall) {
  // 100 m at one event per metre: log2(100) = 6.64 rounds up to 7, so
  // 100 - 1 + 128 rows; the ranking's windows over 100 m are
  // 1 + 2 + ... + 64 = 127 coarse ones and 100 of 1 m.
  EXPECT_EQ(NPICKMAX_formula(1000.0f, 1100.0f, 1.0f), 227);
  EXPECT_EQ(pick_capacity(1000.0f, 1100.0f, 1.0f, false), 227);
  EXPECT_EQ(pick_capacity(1000.0f, 1100.0f, 1.0f, true), 454);

  // 0.8 events over the window: the formula gives trunc(0.8 - 1 + 1) = 0
  // rows, but the ranking has one window and so may accept one event (two
  // rows for a breakout and its twin).
  EXPECT_EQ(NPICKMAX_formula(1000.0f, 1001.0f, 0.8f), 0);
  EXPECT_EQ(pick_capacity(1000.0f, 1001.0f, 0.8f, false), 1);
  EXPECT_EQ(pick_capacity(1000.0f, 1001.0f, 0.8f, true), 2);

  // Two events over 0.02 m: windows 1 + 2, formula 2 - 1 + 2.
  EXPECT_EQ(pick_capacity(1000.0f, 1000.02f, 100.0f, false), 3);

  // Below half an event there is no window and no row.
  EXPECT_EQ(pick_capacity(1000.0f, 1000.02f, 2.0f, false), 0);
}

TEST(PickCapacity, NeverBelowTheRankingWindows) {
  // Lengths and frequencies over several orders of magnitude, including the
  // half-way points between powers of two where the two roundings differ.
  for (float length : {0.3f, 1.0f, 1.4142135f, 2.8284271f, 7.3f, 100.0f, 181.01934f, 1000.0f,
                       2896.3094f, 20140.994f, 23170.49f}) {
    for (float F_DEN : {0.1f, 0.51f, 0.6f, 0.99f, 1.0f, 1.7f, 2.0f, 3.0f, 10.0f, 33.3f}) {
      SCOPED_TRACE(std::to_string(length) + " m at " + std::to_string(F_DEN));
      const float first = 500.0f;
      const float last = first + length;
      const int64_t windows = depth_window_count(first, last, F_DEN);
      const std::optional<int32_t> rows = pick_capacity(first, last, F_DEN, false);
      const std::optional<int32_t> twins = pick_capacity(first, last, F_DEN, true);
      ASSERT_TRUE(rows && twins);
      EXPECT_GE(*rows, windows);
      EXPECT_GE(*rows, NPICKMAX_formula(first, last, F_DEN));
      EXPECT_EQ(*twins, 2 * *rows);
    }
  }
}

TEST(PickCapacity, UnusableFrequencies) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float F_DEN : {0.0f, -1.0f, nan, inf, -inf}) {
    SCOPED_TRACE(F_DEN);
    EXPECT_FALSE(pick_capacity(1000.0f, 1100.0f, F_DEN, false));
  }
  // More windows than a run can count.
  EXPECT_FALSE(pick_capacity(0.0f, 10000.0f, 1.0e9f, false));
  // Windows that fit one run, but not once doubled for breakout twins.
  EXPECT_TRUE(pick_capacity(0.0f, 1000.0f, 7.0e5f, false));
  EXPECT_FALSE(pick_capacity(0.0f, 1000.0f, 7.0e5f, true));
}

TEST(PickCapacity, WindowsBeyondTheFloatRange) {
  // An infinite or overflowing window gives an infinite or NaN logarithm:
  // no row count a run can hold, and no undefined arithmetic on the way.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float first, last;
  } windows[] = {{1000.0f, inf}, {-inf, 1000.0f}, {-3.0e38f, 3.0e38f}, {1000.0f, nan}};
  for (const auto& w : windows) {
    SCOPED_TRACE(std::to_string(w.first) + " to " + std::to_string(w.last));
    const int64_t formula = NPICKMAX_formula(w.first, w.last, 1.0f);
    EXPECT_TRUE(formula == 0 || formula == std::numeric_limits<int64_t>::max()) << formula;
    EXPECT_FALSE(pick_capacity(w.first, w.last, 1.0f, false));
    EXPECT_FALSE(pick_capacity(w.first, w.last, 1.0f, true));
  }
}

// The driver's least window is the engine's: a filter run on one row fewer
// fails on the engine's grid (error 1), on that many rows it runs.
TEST(LeastWindow, IsWhatTheEngineNeeds) {
  testing::TempDir dir;
  EXPECT_EQ(least_window_rows(), 401);
  for (const int32_t rows : {least_window_rows() - 1, least_window_rows()}) {
    SCOPED_TRACE(rows);
    testing::StandardRun run(3, rows, 180, 128);
    run.fill_noise(7);
    CORVANTA17(&run.params, &run.THICK, &run.APPMAX, run.src.data(), run.dest.data(), &run.IERR);
    EXPECT_EQ(run.IERR, rows < least_window_rows() ? 1 : 0);
  }
}

ScanLayout layout() { return {180, 128, 180}; }

ScanWindow window() {
  ScanWindow w;
  w.NDEPTH = 401;
  w.first_position = 7;
  w.first_depth = 1000.0f;
  w.last_depth = 1001.0f;
  w.step = 0.0025f;
  return w;
}

RunParameters sinusoid_run() {
  RunParameters p;
  p.IOPT = 2;
  p.run_code = kSinusoidPicking;
  p.DIAM = 216.0f;
  p.IAMP = 1;
  p.AMPMIN = 25.0f;
  p.F_DEN = 2.0f;
  p.trial_min = 20.0f;
  p.trial_max = 80.0f;
  p.trial_inc = 10.0f;
  p.THICK = 2.0f;
  p.cutoffs_given = true;
  p.strong_cutoff = 60.0f;
  p.moderate_cutoff = 20.0f;
  return p;
}

std::string text(const char* field, int32_t length) { return std::string(field, length); }

TEST(RunRecord, PickingRunsThenAFilterRun) {
  ScanRunParams r;
  std::memset(&r, 0x5a, sizeof r);  // whatever an earlier run left
  fill_run_record(r, sinusoid_run(), layout(), window(), 7, 9);
  EXPECT_EQ(r.iSrcNbAllocData, 801);
  EXPECT_EQ(r.iSrcNbAllocCol, 180);
  EXPECT_EQ(r.iDestNbAllocData, 7);
  EXPECT_EQ(r.iDestNbAllocCol, 9);
  EXPECT_EQ(r.iSrcNbData, 401);
  EXPECT_EQ(r.iSrcNbCol, 180);
  EXPECT_EQ(r.iDestNbData, 0);
  EXPECT_EQ(r.iDestNbCol, 0);
  EXPECT_EQ(r.iSrcDataOffset, 200);
  EXPECT_EQ(r.iSrcColOffset + r.iDestDataOffset + r.iDestColOffset, 0);
  EXPECT_EQ(r.fTopDepth, 1000.0f);
  EXPECT_EQ(r.fBotDepth, 1001.0f);
  EXPECT_EQ(r.fSmpRate, 0.0025f);
  EXPECT_EQ(r.fAzRange, 360.0f);
  EXPECT_EQ(r.fNullValue, -999.0f);
  EXPECT_EQ(r.iSeq, 1);
  EXPECT_EQ(r.iB, 0);
  EXPECT_EQ(r.fWinB, 1.0f);
  EXPECT_EQ(r.fDiam, 0.216f);
  EXPECT_EQ(r.iTruncType, 0);
  EXPECT_EQ(r.fTruncVal, 1.0f);
  EXPECT_EQ(r.iPkpik, 1);
  EXPECT_EQ(r.fCaMin, 20.0f);
  EXPECT_EQ(r.fCaMax, 80.0f);
  EXPECT_EQ(r.fCaInc, 10.0f);
  EXPECT_EQ(r.fBoLenMin, 20.0f);
  EXPECT_EQ(r.fBoLenMax, 80.0f);
  EXPECT_EQ(r.fBoLenInc, 10.0f);
  EXPECT_EQ(r.iInd, 0);
  EXPECT_EQ(r.iTyp, 1);
  EXPECT_EQ(r.fWHead, 0.0f);
  EXPECT_EQ(r.fWShld, 2.0f);
  EXPECT_EQ(r.iWorkDirLen, 5);
  EXPECT_EQ(text(r.szWorkDir, 5), "DUMMY");
  EXPECT_EQ(r.iPickFileLen, 9);
  EXPECT_EQ(text(r.szPickFile, 9), "PICKS.FIL");
  for (size_t i = 5; i < sizeof r.szWorkDir; ++i) ASSERT_EQ(r.szWorkDir[i], '\0');
  for (size_t i = 9; i < sizeof r.szPickFile; ++i) ASSERT_EQ(r.szPickFile[i], '\0');
  EXPECT_EQ(r.fAmpMin, 25.0f);
  EXPECT_EQ(r.fDen, 2.0f);
  EXPECT_EQ(r.fDct, 1.732f);
  EXPECT_EQ(r.iRoi, 10);
  EXPECT_EQ(r.nClass, 1);
  const ScanClassEntry& c = r.classes[0];
  EXPECT_EQ(c.CAMIN, 20.0f);
  EXPECT_EQ(c.CAMAX, 80.0f);
  EXPECT_EQ(c.STRONG_CO, 60.0f);
  EXPECT_EQ(c.INTERM_CO, 20.0f);
  EXPECT_EQ(c.KCLASS[0], 1);
  EXPECT_EQ(c.KCLASS[1], 2);
  EXPECT_EQ(c.KCLASS[2], 4);
  for (int L = 2; L <= kMaxClasses; ++L) {
    const ScanClassEntry& e = r.classes[L - 1];
    EXPECT_TRUE(e.CAMIN == 0 && e.CAMAX == 0 && e.STRONG_CO == 0 && e.INTERM_CO == 0 &&
                e.KCLASS[0] == 0 && e.KCLASS[1] == 0 && e.KCLASS[2] == 0)
        << "class " << L;
  }

  // A breakout run on the same record takes the default cutoffs again.
  RunParameters b = sinusoid_run();
  b.IOPT = 3;
  b.run_code = kBreakoutPicking;
  b.IAMP = -1;
  b.trial_min = 0.1f;
  b.trial_max = 0.6f;
  b.trial_inc = 0.1f;
  fill_run_record(r, b, layout(), window(), 14, 9);
  EXPECT_EQ(r.iSeq, -1);
  EXPECT_EQ(r.iPkpik, -1);
  EXPECT_EQ(r.fBoLenMin, 0.1f);
  EXPECT_EQ(r.fBoLenMax, 0.6f);
  EXPECT_EQ(r.fBoLenInc, 0.1f);
  EXPECT_EQ(r.fDct, 0.0f);
  EXPECT_EQ(r.iRoi, 5);
  EXPECT_EQ(r.classes[0].CAMIN, 0.1f);
  EXPECT_EQ(r.classes[0].CAMAX, 0.6f);
  EXPECT_EQ(r.classes[0].STRONG_CO, 10.0f);
  EXPECT_EQ(r.classes[0].INTERM_CO, 30.0f);

  // Unscore and high cut: the angles go to the strike fields, the two
  // wavelengths to the breakout-length fields; picking values stay.
  RunParameters f;
  f.IOPT = 7;
  f.run_code = 7;
  f.DIAM = 200.0f;
  f.ANGC = 30.0f;
  f.ANGS = 45.0f;
  f.WHEAD = 50.0f;
  f.WSHLD = 100.0f;
  fill_run_record(r, f, layout(), window(), 401, 128);
  EXPECT_EQ(r.iSeq, 7);
  EXPECT_EQ(r.iPkpik, -1);
  EXPECT_EQ(r.iDestNbAllocData, 401);
  EXPECT_EQ(r.iDestNbAllocCol, 128);
  EXPECT_EQ(r.fDiam, 0.2f);
  EXPECT_EQ(r.fWHead, 30.0f);
  EXPECT_EQ(r.fWShld, 45.0f);
  EXPECT_EQ(r.fBoLenMin, 100.0f);
  EXPECT_EQ(r.fBoLenMax, 50.0f);
  EXPECT_EQ(r.fBoLenInc, 0.1f);
  EXPECT_EQ(r.fDen, 2.0f);

  // Unscoring without angles of its own.
  f.IOPT = 6;
  f.run_code = 6;
  fill_run_record(r, f, layout(), window(), 401, 128);
  EXPECT_EQ(r.fWHead, 0.0f);
  EXPECT_EQ(r.fWShld, 2.0f);
  f.IOPT = -6;
  fill_run_record(r, f, layout(), window(), 401, 128);
  EXPECT_EQ(r.fWHead, 30.0f);
  EXPECT_EQ(r.fWShld, 45.0f);
}

}  // namespace
}  // namespace corvanta
