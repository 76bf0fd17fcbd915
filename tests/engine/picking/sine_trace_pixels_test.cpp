/*
 * Checks that SINE_TRACE_PIXELS gives one pixel per column of a sinusoid trace, each on the
 * nearest row, in column order from the start column with wrap-around. It keeps only columns up to
 * NCOL and rows within JSS..JFF, and it replaces whatever the output held before.
 */
#include "engine/picking/sine_trace_pixels.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/modules/run_listing.h"
#include "tests/engine/picking/search_grid.h"

namespace corvanta {
namespace {

using testing::core_angle_for;
using testing::trace_row_offset;

// A 0.2 m hole on rows of 5 mm; data rows 21..220.
struct Case {
  const char* what;
  double a;       // half-height in rows (0 for a flat event)
  // Start column; the columns after it wrap past LX back to 1.
  int32_t I0;
  int32_t JC;
  // Columns beyond this one are left out.
  int32_t NCOL;
};

TEST(SineTracePixels, OnePixelPerColumnOnTheNearestRowWithinTheData) {
  const Case cases[] = {
      {"centred trace", 8.0, 1, 120, 64},
      {"start column moved", 8.0, 5, 120, 64},
      {"columns beyond the azimuth range left out", 8.0, 1, 120, 40},
      {"rows above the first data row left out", 8.0, 1, 25, 64},
      {"rows below the last data row left out", 11.0, 1, 216, 64},
      {"flat event", 0.0, 1, 120, 64},
  };
  RunListing listing;
  EngineState S(listing);
  S.JSS = 21;
  S.JFF = 220;
  const int32_t LX = 64;
  for (const Case& c : cases) {
    const float CA = c.a == 0.0 ? 90.0f : core_angle_for(c.a, 0.2, 0.005);
    std::vector<TracePixel> got(3, TracePixel{7.0f, 7.0f});  // stale content must go
    int32_t NPIX = -1;
    SINE_TRACE_PIXELS(S, c.I0, c.JC, CA, 0.2f, 0.005f, LX, 0.005f, c.NCOL, NPIX, got);

    std::vector<TracePixel> want;
    for (int32_t i = 1; i <= LX; ++i) {
      // With I0 = 5 and LX = 64, i = 60 gives column 64 and i = 61 wraps to column 1.
      const int32_t col = (c.I0 + i - 2) % LX + 1;
      // With a = 8, a quarter turn on (i - 1 = 16) gives row JC + 8; for JC = 25, three quarters
      // on gives row 17, which is above JSS and so is left out.
      const int32_t row = c.JC + trace_row_offset(c.a, i - 1, LX);
      if (col <= c.NCOL && row >= S.JSS && row <= S.JFF)
        want.push_back({float(col), float(row)});
    }
    ASSERT_EQ(NPIX, int32_t(want.size())) << c.what;
    ASSERT_EQ(got.size(), want.size()) << c.what;
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(got[k].col, want[k].col) << c.what << " pixel " << k;
      EXPECT_EQ(got[k].row, want[k].row) << c.what << " pixel " << k;
    }
  }
}

TEST(SineTracePixels, NoColumnsNoPixels) {
  RunListing listing;
  EngineState S(listing);
  S.JSS = 21;
  S.JFF = 220;
  std::vector<TracePixel> got(5);
  int32_t NPIX = -1;
  // An LX of 0 means no columns, so NPIX is 0 and the five prefilled entries are dropped.
  SINE_TRACE_PIXELS(S, 1, 120, 45.0f, 0.2f, 0.005f, 0, 0.005f, 64, NPIX, got);
  EXPECT_EQ(NPIX, 0);
  EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace corvanta
