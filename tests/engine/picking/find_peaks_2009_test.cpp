#include "engine/picking/find_peaks_2009.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/modules/module_variables.h"
#include "engine/picking/find_peaks_2009_widths.h"
#include "tests/engine/picking/search_grid.h"

namespace corvanta {
namespace {

using testing::core_angle_for;
using testing::SearchGrid;
using testing::trace_row_offset;

constexpr float kDY = 0.005f;
constexpr float kBDIAM = 0.2f;

struct Search {
  float CA = 45.0f;
  int32_t PKPIK = 1;
  float AMPMIN = 1.0f;
  float DCT = 1.732f;
  float MINW = 1.0f;
  float APPMAX = kDY;  // one row: width 1 only
  float THICK = 0.0f;
};

int32_t run(SearchGrid& g, const Search& s, const std::vector<TracePixel>& pixels) {
  int32_t IERR = 0;
  FIND_PEAKS_2009(g.S, g.picks, s.CA, s.PKPIK, int32_t(pixels.size()), pixels, s.AMPMIN, s.DCT,
                  g.NBDATA, g.LX, g.src, s.MINW, s.APPMAX, s.THICK, IERR);
  return IERR;
}

std::vector<TracePixel> trace_of(SearchGrid& g, float CA) {
  std::vector<TracePixel> pixels;
  int32_t NPIX = 0;
  SINE_TRACE_PIXELS(g.S, 1, (g.S.JSS + g.S.JFF) / 2, CA, kBDIAM, kDY, g.LX, kDY, g.LX, NPIX,
                    pixels);
  return pixels;
}

// The image's value `v` along a sinusoid of half-height a rows starting at
// column N0 with centre row K0.
void plant(SearchGrid& g, double a, int32_t N0, int32_t K0, float v) {
  for (int32_t p = 0; p < g.LX; ++p)
    g.px((N0 - 1 + p) % g.LX + 1, K0 + trace_row_offset(a, p, g.LX)) += v;
}

// The response the template stage gives for that sinusoid shape: PKPIK times
// the mean of the image along the trace through each data cell.
void trace_mean_response(SearchGrid& g, double a, int32_t PKPIK) {
  for (int32_t i = 1; i <= g.LX; ++i)
    for (int32_t J = g.S.JSS; J <= g.S.JFF; ++J) {
      double sum = 0.0;
      for (int32_t p = 0; p < g.LX; ++p) {
        const int32_t row = J + trace_row_offset(a, p, g.LX);
        if (row >= 1 && row <= g.NBDATA) sum += g.px((i - 1 + p) % g.LX + 1, row);
      }
      g.R(J, i) = static_cast<float>(PKPIK * sum / g.LX);
    }
  g.copy_response();
}

void expect_record(const PickRecord& r, const PickRecord& want, const std::string& what) {
  EXPECT_EQ(r.TRIAL, want.TRIAL) << what;
  EXPECT_EQ(r.ICOL, want.ICOL) << what;
  EXPECT_EQ(r.IROW, want.IROW) << what;
  EXPECT_FLOAT_EQ(r.SDEV, want.SDEV) << what;
  EXPECT_FLOAT_EQ(r.AMP, want.AMP) << what;
  EXPECT_FLOAT_EQ(r.CONT, want.CONT) << what;
  EXPECT_EQ(r.IWIDTH, want.IWIDTH) << what;
  EXPECT_FLOAT_EQ(r.ROUGH, want.ROUGH) << what;
}

// One sinusoid of half-height 8 rows (a core angle of 68.2 degrees on a
// 0.2 m hole at 5 mm rows) is found at its start column and centre row, with
// the width of its trace, its contrast as amplitude and no scatter. Contrasts
// such as 0.7 and 3.3 make the one-pass sum of squares of a perfectly clean
// trace come out below zero in single precision.
TEST(FindPeaks2009, PlantedSinusoidGivesOneCandidateWithItsPlace) {
  const double a = 8.0;
  const float CA = core_angle_for(a, kBDIAM, kDY);
  for (int32_t PKPIK : {1, -1})
    for (float F : {100.0f, 0.7f, 3.3f}) {
      SearchGrid g(64, 200, 20);
      plant(g, a, 10, 100, F * float(PKPIK));
      trace_mean_response(g, a, PKPIK);
      Search s;
      s.CA = CA;
      s.PKPIK = PKPIK;
      s.AMPMIN = F / 2.0f;
      s.APPMAX = 5.0f * kDY;  // widths 1, 3, 5
      ASSERT_EQ(run(g, s, trace_of(g, CA)), 0);
      const std::string what = "PKPIK " + std::to_string(PKPIK) + " F " + std::to_string(F);
      const auto recs = g.records();
      ASSERT_EQ(recs.size(), 1u) << what;
      expect_record(recs[0], {CA, 10, 100, 0.0f, F * float(PKPIK), 100.0f, 1, 0.0f}, what);
    }
}

TEST(FindPeaks2009, WindowWidths) {
  struct Case {
    int32_t NAPP;
    std::vector<int32_t> widths;
  };
  const Case cases[] = {
      {1, {1}},
      {3, {1, 3}},
      {25, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 25}},
      {60, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 25, 29, 33, 37, 41, 47, 53, 59, 65}},
  };
  for (const Case& c : cases) EXPECT_EQ(window_widths(c.NAPP, 201, 2201), c.widths) << c.NAPP;
  // On 100 data rows a width of 33 leaves no candidate row (2 x 49 + 2 > 99):
  // the list ends there however large the apparent thickness.
  EXPECT_EQ(window_widths(1000000000, 1, 100).back(), 33);
}

TEST(FindPeaks2009, ListsTheMaximumApparentThicknessInRows) {
  const struct {
    float APPMAX;
    int32_t NAPP;
  } cases[] = {{2.5f * kDY, 3}, {0.0f, 1}, {-1.0f, 1}, {1.0e30f, 2147483647}};
  for (const auto& c : cases) {
    SearchGrid g(8, 60, 5);
    g.copy_response();
    Search s;
    s.APPMAX = c.APPMAX;
    ASSERT_EQ(run(g, s, {}), 0);
    const auto lines = g.listing_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "  ");
    EXPECT_EQ(lines[1], " Max apparent thickness equates to " + std::to_string(c.NAPP) + " pixels");
    EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_JSS, 6);
    EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_JFF, 65);
  }
}

// Two trace points beside the start column and eight columns on, on the
// centre row; on a blank image their contrasts are 0.
std::vector<TracePixel> two_point_trace(const SearchGrid& g) {
  const float JC = float((g.S.JSS + g.S.JFF) / 2);
  return {{1.0f, JC}, {9.0f, JC}};
}

// A response bump of E x (1, 2, 3, 2, 1) centred on row K of column N: its
// window sums over 1, 3 and 5 rows peak at K with contrasts E, 6E and 9E
// (amplitudes E, 2E and 1.8E); a width of 7 no longer separates it.
TEST(FindPeaks2009, WidthsBelowTheMinimumAddNothingAndTheNextWidthCatchesUp) {
  const float E = 2.0f;
  struct Case {
    float MINW;
    std::vector<std::pair<int32_t, float>> want;  // width, amplitude
  };
  const Case cases[] = {
      {1.0f, {{1, E}, {3, 2.0f * E}, {5, 1.8f * E}}},
      {3.0f, {{3, 2.0f * E}, {5, 1.8f * E}}},
      {4.0f, {{5, 1.8f * E}}},
      {6.0f, {}},
  };
  for (const Case& c : cases) {
    SearchGrid g(16, 100, 10);
    const float bump[] = {1, 2, 3, 2, 1};
    for (int j = 0; j < 5; ++j) g.R(58 + j, 7) = bump[j] * E;
    g.copy_response();
    Search s;
    s.AMPMIN = -1000.0f;  // nothing weak: the amplitude stays the window contrast
    s.MINW = c.MINW;
    s.APPMAX = 5.0f * kDY;
    ASSERT_EQ(run(g, s, two_point_trace(g)), 0);
    const auto recs = g.records();
    ASSERT_EQ(recs.size(), c.want.size()) << c.MINW;
    for (size_t k = 0; k < recs.size(); ++k)
      expect_record(recs[k], {45.0f, 7, 60, 0.0f, c.want[k].second, 100.0f, c.want[k].first, 0.0f},
                    "MINW " + std::to_string(c.MINW));
  }
}

// Roughness over a window of 5 rows weighs its rows 1, 0.5, 0, 0.5, 1: two
// trace points whose windows differ by 2 on every row give R = 2 x 4 x 2.5.
TEST(FindPeaks2009, RoughnessWeighsTheWindowEndsMost) {
  SearchGrid g(16, 100, 10);
  const float bump[] = {1, 2, 3, 2, 1};
  for (int j = 0; j < 5; ++j) g.R(58 + j, 7) = bump[j] * 2.0f;  // width-5 amplitude 3.6
  g.copy_response();
  for (int32_t r = 58; r <= 62; ++r) g.px(15, r) = 2.0f;  // second point's window
  Search s;
  s.AMPMIN = -1000.0f;
  s.MINW = 4.0f;
  s.APPMAX = 5.0f * kDY;
  s.THICK = -2.0f;
  ASSERT_EQ(run(g, s, two_point_trace(g)), 0);
  const auto recs = g.records();
  ASSERT_EQ(recs.size(), 1u);
  const float rough = float(100.0 * std::sqrt(20.0 / (2 * 4)) / 3.6);
  expect_record(recs[0], {45.0f, 7, 60, float(std::sqrt(2.0)), 3.6f, 100.0f, 5, rough}, "");
}

// A response spike E at row 50 of column 3 is the only candidate of width 1;
// its trace has points at (3, 50), (7, 52) and (11, 48), and the image values
// on the rows above, at and below each point are set per case.
TEST(FindPeaks2009, TraceStatistics) {
  struct Point {
    float col, row;  // in the pixel list: start column 1, centre row 60
    float above, at, below;
  };
  struct Case {
    const char* what;
    int32_t PKPIK;
    float E;
    float AMPMIN;
    float DCT;
    float THICK;
    std::vector<Point> points;
    bool written;
    float SDEV, AMP, CONT, ROUGH;
  };
  const Point p1{1, 60, 0, 10, 0}, p2{5, 62, 2, 6, 0};  // contrasts (10, 10) and (4, 6)
  const Point q1{1, 60, 0, 1, 0}, q2{5, 62, 0.3f, 0.5f, 0}, q3{9, 58, 0, 1, 0};
  const float sd_pq = float(std::sqrt(12.5));                // of X = 10 and 5
  const float sd_q12 = float(0.65 / std::sqrt(2.0));         // of X = 1 and 0.35
  const float sd_q123 = float(std::sqrt((2 * std::pow(1.0 - 2.35 / 3, 2) +
                                         std::pow(0.35 - 2.35 / 3, 2)) / 2));
  const Case cases[] = {
      {"two clean points", 1, 8, 3, 1.732f, 0, {p1, p2}, true, sd_pq, 8, 100, 0},
      {"dark events", -1, 8, 3, 1.732f, 0,
       {{1, 60, 0, -10, 0}, {5, 62, -2, -6, 0}}, true, sd_pq, -8, 100, 0},
      {"roughness closes the turn", 1, 8, 3, 1.732f, -2, {p1, p2}, true, sd_pq, 8, 100, 50},
      {"too much scatter for the amplitude", 1, 8, 3, 0.44f, 0, {p1, p2}, false, 0, 0, 0, 0},
      {"half the points weak", 1, 0.8f, 0.25f, 1.732f, 0, {q1, q2}, true, sd_q12, 1, 50, 0},
      // Half of three points is one in whole points, so one weak point is enough.
      {"one weak point of three", 1, 0.8f, 0.25f, 1.732f, 0, {q1, q2, q3}, true, sd_q123, 1,
       66, 0},
      {"one usable point", 1, 8, 3, 1.732f, 0, {p1, {5, 160, 0, 0, 0}}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SearchGrid g(16, 100, 10);
    g.R(50, 3) = c.E;
    g.copy_response();
    std::vector<TracePixel> pixels;
    for (const Point& p : c.points) {
      pixels.push_back({p.col, p.row});
      const int32_t col = int32_t(p.col) + 2, row = int32_t(p.row) - 10;
      if (row + 1 > g.NBDATA) continue;
      g.px(col, row - 1) = p.above;
      g.px(col, row) = p.at;
      g.px(col, row + 1) = p.below;
    }
    Search s;
    s.PKPIK = c.PKPIK;
    s.AMPMIN = c.AMPMIN;
    s.DCT = c.DCT;
    s.THICK = c.THICK;
    ASSERT_EQ(run(g, s, pixels), 0) << c.what;
    const auto recs = g.records();
    if (!c.written) {
      EXPECT_TRUE(recs.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(recs.size(), 1u) << c.what;
    expect_record(recs[0], {45.0f, 3, 50, c.SDEV, c.AMP, c.CONT, 1, c.ROUGH}, c.what);
  }
}

// Inclined events need a strict maximum over all eight neighbours; flat ones
// (89.9 degrees and up) only over the rows above and below, and above 89.9
// only the first column is searched.
TEST(FindPeaks2009, FlatEventsCompareRowsOnly) {
  struct Case {
    float CA;
    std::vector<std::pair<int32_t, int32_t>> want;  // column, row
  };
  const Case cases[] = {
      {45.0f, {{1, 50}, {4, 70}}},
      {89.9f, {{1, 50}, {4, 70}, {5, 70}}},
      {89.95f, {{1, 50}}},
  };
  for (const Case& c : cases) {
    SearchGrid g(16, 100, 10);
    g.R(50, 1) = 1.0f;
    g.R(70, 4) = 2.0f;
    g.R(70, 5) = 1.0f;
    g.copy_response();
    Search s;
    s.CA = c.CA;
    s.AMPMIN = -1000.0f;
    ASSERT_EQ(run(g, s, two_point_trace(g)), 0);
    const auto recs = g.records();
    ASSERT_EQ(recs.size(), c.want.size()) << c.CA;
    for (size_t k = 0; k < recs.size(); ++k) {
      EXPECT_EQ(recs[k].ICOL, c.want[k].first) << c.CA;
      EXPECT_EQ(recs[k].IROW, c.want[k].second) << c.CA;
    }
  }
}

// Only the candidate's own row counts, whatever rows its trace crosses.
TEST(FindPeaks2009, BlankedRowsHoldNoCandidate) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> intervals;
    bool found;
  };
  const Case cases[] = {
      {{}, true},
      {{{48, 52}}, false},
      {{{50, 50}}, false},
      {{{1, 5}, {45, 55}}, false},
      {{{51, 60}}, true},  // the trace point at row 52 lies in it
      {{{52, 48}}, true},  // upper below lower blanks nothing
  };
  for (const Case& c : cases) {
    SearchGrid g(16, 100, 10);
    g.R(50, 3) = 1.0f;
    g.copy_response();
    if (!c.intervals.empty()) g.blank(c.intervals);
    Search s;
    s.AMPMIN = -1000.0f;
    ASSERT_EQ(run(g, s, {{1, 60}, {5, 62}}), 0);
    EXPECT_EQ(g.records().size(), c.found ? 1u : 0u) << c.intervals.size();
  }
}

// A response that changes linearly down the hole has no window contrast
// anywhere, also next to the ends of each width's candidate rows, where the
// windows one width above and below reach furthest.
TEST(FindPeaks2009, LinearResponseHasNoCandidateAtAnyWidth) {
  SearchGrid g(8, 120, 10);
  for (int32_t c = 1; c <= g.LX; ++c)
    for (int32_t r = g.S.JSS; r <= g.S.JFF; ++r)
      g.R(r, c) = float((c == 4 ? 2 : 1) * (100 + r - g.S.JSS));  // sums stay exact
  g.copy_response();
  Search s;
  s.AMPMIN = -1.0f;  // every strict maximum would be written
  s.APPMAX = 11.0f * kDY;
  ASSERT_EQ(run(g, s, two_point_trace(g)), 0);
  EXPECT_TRUE(g.records().empty());
}

}  // namespace
}  // namespace corvanta
