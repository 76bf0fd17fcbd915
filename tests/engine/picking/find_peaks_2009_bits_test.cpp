// The sinusoid search, which tests whole columns and sums eight candidates'
// traces at a time, writes the very records, bit for bit and in the same
// order, of the direct search that takes one position and one trace point
// after another; for any grid width, image row length, angle, polarity,
// roughness, blanking, minimum width and number of threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/modules/module_variables.h"
#include "engine/picking/find_peaks_2009.h"
#include "engine/picking/find_peaks_2009_widths.h"
#include "tests/engine/picking/previous_search.h"
#include "tests/engine/picking/search_grid.h"

namespace corvanta {
namespace {

constexpr float kDY = 0.005f;
constexpr float kBDIAM = 0.2f;

struct Case {
  const char* what;
  int32_t LX, rows, tail, extra_cols;
  float CA;
  int32_t PKPIK;
  float AMPMIN, MINW;
  int32_t app_rows;
  float THICK;
  std::vector<std::pair<int32_t, int32_t>> blanks;  // data rows from the first
};

TEST(FindPeaks2009Bits, RecordsOfTheDirectSearch) {
  const Case cases[] = {
      {"inclined", 64, 400, 30, 0, 60.0f, 1, 0.02f, 1.0f, 9, 0.0f, {}},
      {"rough, blanked, long image rows", 64, 400, 30, 5, 45.0f, -1, 0.02f, 1.0f, 11, -2.0f,
       {{100, 140}, {300, 290}}},
      {"columns no multiple of eight", 20, 300, 20, 3, 70.0f, 1, 0.01f, 1.0f, 7, -2.0f, {}},
      {"fewer than eight columns", 4, 300, 20, 0, 50.0f, 1, 0.01f, 1.0f, 5, 0.0f, {}},
      {"flat, first column only", 64, 300, 20, 0, 89.95f, -1, 0.01f, 1.0f, 7, -2.0f, {}},
      {"flat, every column", 32, 300, 20, 0, 89.9f, 1, 0.01f, 1.0f, 7, 0.0f, {}},
      {"narrow widths passed over", 64, 400, 30, 0, 55.0f, 1, 0.01f, 5.0f, 15, 0.0f, {}},
      {"traces past the image", 32, 200, 3, 2, 15.0f, 1, 0.01f, 1.0f, 9, -2.0f, {{50, 60}}},
  };
  const int saved = omp_get_max_threads();
  for (const Case& c : cases) {
    for (int threads : {1, 2, 3, 8}) {
      omp_set_num_threads(threads);
      testing::SearchGrid g(c.LX, c.rows, c.tail, kDY);
      const int32_t NBCOL = c.LX + c.extra_cols;
      std::vector<float> image(size_t(g.NBDATA) * size_t(NBCOL));
      std::mt19937 gen(uint32_t(c.LX * 7 + c.rows));
      std::uniform_real_distribution<float> u(-1.0f, 1.0f);
      for (float& v : image) v = u(gen);
      // A response smooth enough along depth for windows of several rows to
      // stand out, rough enough for candidates everywhere.
      std::vector<float> noise(size_t(g.NBDATA) + 4);
      for (int32_t col = 1; col <= c.LX; ++col) {
        for (float& v : noise) v = u(gen);
        for (int32_t r = g.S.JSS; r <= g.S.JFF; ++r)
          g.R(r, col) = (noise[size_t(r)] + noise[size_t(r + 1)] + noise[size_t(r + 2)]) / 3.0f;
      }
      g.copy_response();
      std::vector<std::pair<int32_t, int32_t>> blanks;
      for (const auto& [u1, l1] : c.blanks) blanks.emplace_back(g.S.JSS + u1, g.S.JSS + l1);
      if (!blanks.empty()) g.blank(blanks);

      std::vector<TracePixel> pixels;
      int32_t NPIX = 0;
      SINE_TRACE_PIXELS(g.S, 1, (g.S.JSS + g.S.JFF) / 2, c.CA, kBDIAM, kDY, c.LX, kDY, c.LX, NPIX,
                        pixels);
      const testing::previous::Grid grid{c.LX,      g.S.JSS,  g.S.JFF, g.S.IS,     g.S.IF,
                                         g.NBDATA,  NBCOL,    size_t(g.JDIM), kDY, blanks};
      const testing::previous::Trial trial{c.CA,   c.AMPMIN, 1.732f, c.MINW,
                                           float(c.app_rows) * kDY, c.THICK, c.PKPIK};
      const std::vector<float> T(MODULE_TSTORE_mp_TSTORE,
                                 MODULE_TSTORE_mp_TSTORE + g.JDIM * size_t(c.LX));
      const std::vector<PickRecord> want = testing::previous::search(
          grid, trial, pixels, MODULE_RSTORE_mp_RSTORE, T, image);

      int32_t IERR = 0;
      FIND_PEAKS_2009(g.S, g.picks, c.CA, c.PKPIK, NPIX, pixels, c.AMPMIN, 1.732f, g.NBDATA,
                      NBCOL, image, c.MINW, trial.APPMAX, c.THICK, IERR);
      ASSERT_EQ(IERR, 0) << c.what;
      const std::vector<PickRecord> got = g.records();
      const std::string where = std::string(c.what) + ", threads " + std::to_string(threads);
      ASSERT_EQ(got.size(), want.size()) << where;
      EXPECT_GT(want.size(), 10u) << where << ": too few candidates to tell";
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(PickRecord)), 0)
            << where << ", record " << i << ": column " << got[i].ICOL << " row " << got[i].IROW
            << " width " << got[i].IWIDTH << " instead of column " << want[i].ICOL << " row "
            << want[i].IROW << " width " << want[i].IWIDTH;
    }
  }
  omp_set_num_threads(saved);
}

// The contrast test without a division: d below the threshold exactly when
// d / W is below AMPMIN, checked at the threshold's neighbouring floats, at
// the special values and at floats spread over all magnitudes near A W.
TEST(FindPeaks2009Bits, ContrastThresholdIsTheQuotientTest) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float amps[] = {0.35f, 25.0f, 0.0f, -0.0f, -3.7f, 1.0e-40f, 3.0e38f, 1.0f / 3.0f};
  const int32_t widths[] = {1, 3, 7, 25, 1001, 6667};
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> spread(-4.0f, 4.0f);
  for (float A : amps)
    for (int32_t W : widths) {
      const float fw = static_cast<float>(W);
      const float least = contrast_threshold(A, W);
      const auto same = [&](float d) {
        EXPECT_EQ(d < least, d / fw < A) << "A=" << A << " W=" << W << " d=" << d;
      };
      same(least);
      same(std::nextafter(least, -inf));
      same(std::nextafter(least, inf));
      for (float d : {inf, -inf, nan, 0.0f, -0.0f}) same(d);
      for (int k = 0; k < 2000; ++k) same(A * fw * std::exp2(spread(gen) / 64.0f));
    }
  EXPECT_EQ(contrast_threshold(inf, 3), inf);
  EXPECT_EQ(contrast_threshold(-inf, 3), -inf);
  EXPECT_EQ(contrast_threshold(nan, 3), -inf);
}

}  // namespace
}  // namespace corvanta
