#include "engine/picking/find_peaks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/picking/search_grid.h"

namespace corvanta {
namespace {

using testing::SearchGrid;

// The breakout response of the template stage: over boxes of nbx columns by
// nby rows centred on (i, J) and on (i + LX/2, J), the mean of the image less
// the mean over all columns of the same rows, times PKPIK.
void box_response(SearchGrid& g, int32_t nbx, int32_t nby, int32_t PKPIK) {
  const int32_t ha = nbx / 2, hb = nby / 2;
  for (int32_t i = 1; i <= g.LX; ++i)
    for (int32_t J = g.S.JSS; J <= g.S.JFF; ++J) {
      double boxes = 0.0, rows = 0.0;
      for (int32_t v = -hb; v <= hb; ++v) {
        for (int32_t c = 1; c <= g.LX; ++c) rows += g.px(c, J + v);
        for (int32_t u = -ha; u <= ha; ++u)
          for (int32_t half : {0, g.LX / 2})
            boxes += g.px(((i - 1 + u + half) % g.LX + g.LX) % g.LX + 1, J + v);
      }
      g.R(J, i) = float(PKPIK * (boxes / (2.0 * nbx * nby) - rows / (double(g.LX) * nby)));
    }
}

// Two bands half a turn apart, of the box's own size, peak at their centre
// with the band value less its share of the row mean: F (1 - 2 x 7 / 64).
// Only the band in the first half-turn is recorded.
TEST(FindPeaks, PlantedBreakoutPairGivesItsFirstHalfTurnCandidate) {
  const int32_t nbx = 7, nby = 21;
  for (int32_t PKPIK : {1, -1})
    for (int32_t c0 : {5, 20, 32}) {
      SearchGrid g(64, 120, 12);
      const float F = 40.0f;
      for (int32_t half : {0, 32})
        for (int32_t u = -3; u <= 3; ++u)
          for (int32_t r = 60; r < 60 + nby; ++r)
            g.px((c0 - 1 + u + half + 64) % 64 + 1, r) = F * float(PKPIK);
      box_response(g, nbx, nby, PKPIK);
      int32_t IERR = 0;
      const double E = F * (1.0 - 2.0 * nbx / 64.0);
      FIND_PEAKS(g.S, g.picks, 0.105f, PKPIK, float(E / 2), IERR);
      ASSERT_EQ(IERR, 0);
      const auto recs = g.records();
      const std::string what = "PKPIK " + std::to_string(PKPIK) + " column " + std::to_string(c0);
      ASSERT_EQ(recs.size(), 1u) << what;
      const PickRecord& r = recs[0];
      EXPECT_EQ(r.TRIAL, 0.105f) << what;
      EXPECT_EQ(r.ICOL, c0) << what;
      EXPECT_EQ(r.IROW, 70) << what;
      EXPECT_EQ(r.SDEV, 0.105f) << what;
      EXPECT_FLOAT_EQ(r.AMP, float(E * PKPIK)) << what;
      EXPECT_EQ(r.CONT, 0.105f) << what;
      EXPECT_EQ(r.IWIDTH, 210) << what;
      EXPECT_EQ(r.ROUGH, 0.105f) << what;
    }
}

// Single response values on a grid of 16 columns and data rows 11..110.
TEST(FindPeaks, StrictMaximaOfTheFirstHalfTurnWithinTheDataRows) {
  struct Cell {
    int32_t row, col;
    float value;
  };
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    float AMPMIN;
    std::vector<std::pair<int32_t, int32_t>> want;  // column, row
  };
  const Case cases[] = {
      {"first and last data rows hold none", {{11, 3, 5}, {110, 3, 5}}, 1, {}},
      {"next to them they do", {{12, 3, 5}, {109, 3, 5}}, 1, {{3, 12}, {3, 109}}},
      {"column LX/2 is the last recorded", {{40, 8, 5}, {60, 9, 5}}, 1, {{8, 40}}},
      {"column 1 sees column LX on its left", {{40, 1, 5}, {40, 16, 6}}, 1, {}},
      {"column 1 alone", {{40, 1, 5}, {40, 15, 6}}, 1, {{1, 40}}},
      {"an equal neighbour is no peak", {{40, 4, 5}, {41, 5, 5}}, 1, {}},
      {"the threshold itself passes", {{40, 4, 5}, {60, 4, 4.99f}}, 5, {{4, 40}}},
      {"blanked rows do not matter here", {{40, 4, 5}}, 1, {{4, 40}}},
  };
  for (const Case& c : cases) {
    SearchGrid g(16, 100, 10);
    for (const Cell& cell : c.cells) g.R(cell.row, cell.col) = cell.value;
    g.blank({{30, 50}});
    int32_t IERR = 0;
    FIND_PEAKS(g.S, g.picks, 0.5f, 1, c.AMPMIN, IERR);
    ASSERT_EQ(IERR, 0) << c.what;
    const auto recs = g.records();
    ASSERT_EQ(recs.size(), c.want.size()) << c.what;
    for (size_t k = 0; k < recs.size(); ++k) {
      EXPECT_EQ(recs[k].ICOL, c.want[k].first) << c.what;
      EXPECT_EQ(recs[k].IROW, c.want[k].second) << c.what;
    }
  }
}

}  // namespace
}  // namespace corvanta
