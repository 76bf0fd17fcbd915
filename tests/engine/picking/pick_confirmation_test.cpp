// Confirmation of candidates on small conditioned images: a candidate is
// accepted when the image shows it with about its amplitude, and is then
// erased; a rejected candidate leaves the image as it was.

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/modules/module_variables.h"
#include "engine/picking/check_breakout.h"
#include "engine/picking/check_sinusoid.h"

namespace corvanta {
namespace {

struct Image {
  int32_t cols, rows;
  std::vector<float> px;
  Image(int32_t c, int32_t r, float fill) : cols(c), rows(r), px(size_t(c) * size_t(r), fill) {}
  float& at(int32_t col, int32_t row) { return px[size_t(row - 1) * size_t(cols) + size_t(col - 1)]; }
};

std::vector<float> sine_table(int32_t LX) {
  std::vector<float> t(static_cast<size_t>(LX));
  for (int32_t k = 0; k < LX; ++k) t[size_t(k)] = std::sin(float(k) * (6.2831855f / float(LX)));
  return t;
}

struct SinusoidCase {
  RunListing out;
  EngineState S{out};
  SinusoidTraceWork work;
  int32_t check(Image& img, int32_t LX, int32_t NCOL, int32_t icol, int32_t irow, float amp,
                float ca, float thickw, float dy, int32_t pkpik, float bdiam = 0.2f) {
    int32_t accept = 0;
    CHECK_SINUSOID(S, icol, irow, amp, ca, bdiam, thickw, LX, dy, accept, NCOL, img.rows, img.cols,
                   img.px, pkpik, sine_table(LX), work);
    return accept;
  }
};

// A flat event (core angle 90) one row thick: row 10 holds 5 in every
// column, the rows above and below 1, so the trace stands out by exactly 4.
Image flat_event(int32_t cols) {
  Image img(cols, 20, 1.0f);
  for (int32_t c = 1; c <= cols; ++c) img.at(c, 10) = 5.0f;
  return img;
}

TEST(CheckSinusoid, AcceptsContrastsBetweenFourFifthsAndFourThirdsOfTheAmplitude) {
  struct Case {
    float amp;
    int32_t pkpik;
    bool accepted;
  };
  // D = 4 is 4/3 of 3 and 4/5 of 5; the sign of the amplitude is not used,
  // the polarity is.
  const Case cases[] = {{3.0f, 1, true},   {5.0f, 1, true},   {-5.0f, 1, true},
                        {2.9f, 1, false},  {5.1f, 1, false},  {3.0f, -1, false}};
  for (const auto& c : cases) {
    SinusoidCase sc;
    sc.S.JSS = 3;
    sc.S.JFF = 18;
    Image img = flat_event(8);
    const Image before = img;
    EXPECT_EQ(sc.check(img, 8, 8, 3, 10, c.amp, 90.0f, 0.01f, 0.01f, c.pkpik), c.accepted ? 1 : 0)
        << c.amp << " " << c.pkpik;
    Image expected = before;
    if (c.accepted)
      for (int32_t col = 1; col <= 8; ++col) expected.at(col, 10) = 1.0f;
    EXPECT_EQ(img.px, expected.px) << c.amp;
  }
}

TEST(CheckSinusoid, ColumnsBeyondTheScanOrWithoutTraceDoNotCount) {
  SinusoidCase sc;
  sc.S.JSS = 3;
  sc.S.JFF = 18;
  // Columns 7 and 8 lie outside a scan of 6 columns; whatever they hold is
  // neither measured nor erased.
  Image img = flat_event(8);
  img.at(7, 10) = img.at(8, 10) = 100.0f;
  ASSERT_EQ(sc.check(img, 8, 6, 1, 10, 4.0f, 90.0f, 0.01f, 0.01f, 1), 1);
  EXPECT_EQ(img.at(6, 10), 1.0f);
  EXPECT_EQ(img.at(7, 10), 100.0f);

  // A trace at the image's first row has no row above it: no column
  // contributes and nothing is accepted or changed.
  Image top(8, 20, 1.0f);
  for (int32_t c = 1; c <= 8; ++c) top.at(c, 1) = 5.0f;
  sc.S.JSS = 1;
  const Image before = top;
  EXPECT_EQ(sc.check(top, 8, 8, 1, 1, 4.0f, 90.0f, 0.01f, 0.01f, 1), 0);
  EXPECT_EQ(top.px, before.px);
}

// Rows of the inclined trace, computed on their own: in each column the row
// whose depth offset lies within half a row of the sinusoid.
std::vector<int32_t> trace_rows(int32_t LX, int32_t icol, int32_t irow, double half_height_rows) {
  std::vector<int32_t> rows(static_cast<size_t>(LX));
  for (int32_t i = 0; i < LX; ++i) {
    const int32_t col = (icol - 1 + i) % LX + 1;
    rows[size_t(col - 1)] =
        irow + int32_t(std::lround(std::sin(2.0 * M_PI * i / LX) * half_height_rows));
  }
  return rows;
}

TEST(CheckSinusoid, PlantedInclinedEventIsConfirmedAndErasedAWeakOneIsNot) {
  // Hole 0.2 m, rows 0.01 m; core angle atan(2) puts the sinusoid's half
  // height at 0.1/2 m = 5 rows.
  const float ca = std::atan(2.0f) * 180.0f / 3.1415927f;
  const int32_t LX = 16;
  const auto rows = trace_rows(LX, 5, 30, 5.0);
  for (float planted : {2.0f, 1.0f}) {
    SinusoidCase sc;
    sc.S.JSS = 11;
    sc.S.JFF = 50;
    Image img(LX, 60, 0.0f);
    for (int32_t c = 1; c <= LX; ++c) img.at(c, rows[size_t(c - 1)]) = planted;
    const Image before = img;
    const int32_t accepted = sc.check(img, LX, LX, 5, 30, 2.0f, ca, 0.01f, 0.01f, 1);
    if (planted == 2.0f) {
      EXPECT_EQ(accepted, 1);
      EXPECT_EQ(img.px, std::vector<float>(img.px.size(), 0.0f));  // trace refilled from its sides
    } else {
      EXPECT_EQ(accepted, 0);
      EXPECT_EQ(img.px, before.px);
    }
  }
}

TEST(CheckSinusoid, WideTracesAreWalkedOnAnyNumberOfThreads) {
  // 512 columns by a 101-row window is more than 50,000 trace pixels, which
  // the threads share column by column.
  SinusoidCase sc;
  sc.S.JSS = 102;
  sc.S.JFF = 301;
  Image img(512, 400, 0.0f);
  for (int32_t r = 150; r <= 250; ++r)
    for (int32_t c = 1; c <= 512; ++c) img.at(c, r) = 3.0f;
  const Image before = img;
  const int saved = omp_get_max_threads();
  for (const int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    std::copy(before.px.begin(), before.px.end(), img.px.begin());
    ASSERT_EQ(sc.check(img, 512, 512, 1, 200, 3.0f, 90.0f, 1.01f, 0.01f, 1), 1);
    EXPECT_EQ(img.px, std::vector<float>(img.px.size(), 0.0f));
    // The same band 0.5 less bright than its amplitude asks: refused, untouched.
    std::copy(before.px.begin(), before.px.end(), img.px.begin());
    ASSERT_EQ(sc.check(img, 512, 512, 1, 200, 4.5f, 90.0f, 1.01f, 0.01f, 1), 0);
    EXPECT_EQ(img.px, before.px);
  }
  omp_set_num_threads(saved);
}

struct BreakoutCase {
  RunListing out;
  EngineState S{out};
  BreakoutWindowWork work;
  BreakoutCase(int32_t LX, int32_t LY, int32_t JSS, int32_t JFF) {
    MODULE_PARAMETERS_mp_LX = LX;
    MODULE_PARAMETERS_mp_LY = LY;
    MODULE_PARAMETERS_mp_LX21 = LX / 2 + 1;
    S.JSS = JSS;
    S.JFF = JFF;
  }
  int32_t check(Image& img, int32_t icol, int32_t irow, float amp, int32_t nbx, int32_t lpx,
                int32_t ncol) {
    int32_t accept = 0;
    CHECK_BREAKOUT(S, icol, irow, amp, nbx, lpx, accept, ncol, img.cols, img.px, work);
    return accept;
  }
};

void fill(Image& img, int32_t c0, int32_t c1, int32_t r0, int32_t r1, float v) {
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) img.at(c, r) = v;
}

TEST(CheckBreakout, TwoWindowsHalfATurnApartMustLookLikeTheAmplitude) {
  struct Case {
    float planted;
    bool accepted;
  };
  // Half the amplitude is as far from it as from zero: not confirmed.
  const Case cases[] = {{-4.0f, true}, {-2.0f, false}, {0.0f, false}, {4.0f, false}};
  for (const auto& c : cases) {
    BreakoutCase bc(16, 64, 5, 40);
    Image img(16, 50, 0.0f);
    fill(img, 3, 5, 19, 21, c.planted);   // window 1 around column 4, row 20
    fill(img, 11, 13, 19, 21, c.planted); // window 2 around column 12
    const Image before = img;
    EXPECT_EQ(bc.check(img, 4, 20, -4.0f, 3, 3, 16), c.accepted ? 1 : 0) << c.planted;
    EXPECT_EQ(img.px, c.accepted ? std::vector<float>(img.px.size(), 0.0f) : before.px);
  }
}

TEST(CheckBreakout, SecondWindowWrapsAroundTheHoleAndRowsStayInTheData) {
  BreakoutCase bc(16, 64, 5, 40);
  Image img(16, 50, 0.0f);
  // Pick at column 8: the second window covers columns 15, 16 and 1.
  fill(img, 7, 9, 4, 6, 3.0f);
  fill(img, 15, 16, 4, 6, 3.0f);
  fill(img, 1, 1, 4, 6, 3.0f);
  // Row 4 lies above the data rows: it is neither measured nor erased.
  img.at(8, 4) = 50.0f;
  ASSERT_EQ(bc.check(img, 8, 5, 3.0f, 3, 3, 16), 1);
  for (int32_t c : {7, 8, 9, 15, 16, 1}) {
    EXPECT_EQ(img.at(c, 5), 0.0f) << c;
    EXPECT_EQ(img.at(c, 6), 0.0f) << c;
  }
  EXPECT_EQ(img.at(8, 4), 50.0f);
  EXPECT_EQ(img.at(9, 4), 3.0f);
}

TEST(CheckBreakout, OverlappingWindowsEraseSharedPixelsTwice) {
  // 8 columns, windows of 5 around columns 3 and 7: columns 1 and 5 belong to both.
  BreakoutCase bc(8, 16, 1, 10);
  Image img(8, 10, 0.0f);
  fill(img, 1, 8, 5, 5, 2.0f);
  ASSERT_EQ(bc.check(img, 3, 5, 2.0f, 5, 1, 8), 1);
  for (int32_t c = 1; c <= 8; ++c) {
    const bool shared = c == 1 || c == 5;
    EXPECT_EQ(img.at(c, 5), shared ? -2.0f : 0.0f) << c;
  }
}

}  // namespace
}  // namespace corvanta
