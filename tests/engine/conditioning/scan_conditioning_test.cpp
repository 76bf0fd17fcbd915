// Normalisation, resampling onto the grid columns and the depth tails, each
// on a small image of known content.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/conditioning/read_scan_stages.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::read_lines;
using testing::TempDir;

// Image rows of nbcol cells, all starting at -999: `tail` filler rows above and below the `depth`
// data rows, so data row r sits at grid row tail + r.
struct Rows {
  int32_t tail, depth, nbcol;
  std::vector<float> cells;
  Rows(int32_t tail, int32_t depth, int32_t nbcol)
      : tail(tail), depth(depth), nbcol(nbcol), cells(size_t(depth + 2 * tail) * size_t(nbcol), -999.0f) {}
  // Grid rows and columns count from 1, and grid row 1 is the first row of the upper tail.
  float& at(int32_t c, int32_t grid_row) { return cells[size_t(grid_row - 1) * size_t(nbcol) + size_t(c - 1)]; }
  float& data(int32_t c, int32_t r) { return at(c, tail + r); }
  DataRows rows(int32_t width) { return DataRows{cells, nbcol, tail, depth, width}; }
};

// Engine state with its listing going to a file; `lines()` closes the listing, so call it once,
// after the stage has run.
struct Listed {
  TempDir dir;
  RunListing listing;
  EngineState S{listing};
  Listed() { listing.open("CORVANTA17.OUT"); }
  std::vector<std::string> lines() {
    listing.close();
    return read_lines("CORVANTA17.OUT");
  }
};

TEST(Normalisation, ConstantFromTheLargestRowMean) {
  // Row means 1000, 0, 0: the spread (12 root mean squares) exceeds the
  // largest mean, which becomes the constant: NORM = 1000/500.
  Listed run;
  // No tails, 3 data rows of 2 columns.
  Rows img(0, 3, 2);
  img.data(1, 1) = img.data(2, 1) = 1000.0f;
  img.data(1, 2) = -999.0f;  // data, whatever the value: the row mean is 0
  img.data(2, 2) = 999.0f;
  img.data(1, 3) = img.data(2, 3) = 0.0f;
  int32_t IERR = 0;
  // The 4 and 3 come back in the listing as NX and NY.
  normalise_scan(run.S, img.rows(2), 4, 3, IERR);
  EXPECT_EQ(IERR, 0);
  // Every data cell is divided by NORM = 2; for example, row 2 gives -999/2 = -499.5 and 999/2 =
  // 499.5.
  EXPECT_EQ(img.cells, (std::vector<float>{500.0f, 500.0f, -499.5f, 499.5f, 0.0f, 0.0f}));
  const auto lines = run.lines();
  ASSERT_EQ(lines.size(), 5u);
  // Positive list: 1000 and two zeros; negative list: two zeros.
  EXPECT_EQ(lines[0].substr(0, 16), " NPOS=3  SDP=707");
  EXPECT_NE(lines[0].find("  NNEG=2  SDN=0.0"), std::string::npos);
  EXPECT_EQ(lines[1], " SLAV_MAX=1000.0  SLAV_MIN=0.0");
  EXPECT_EQ(lines[2], " NX =    4  NY =      3  NORM= 0.200000E+01  SDSLAV= 0.707107E+03");
  EXPECT_EQ(lines[3], "  ");
  EXPECT_EQ(lines[4], " Data have been normalised");
}

TEST(Normalisation, ConstantsOutsideSixDecadesEndTheRun) {
  struct Case {
    float mean;
    int32_t IERR;
  };
  // |log10(A + 0.0000009)| must stay below 6.
  const Case cases[] = {
      {999999.0f, 0}, {999999.5f, 26}, {1.1e-7f, 0}, {1e-7f, 26}, {0.0f, 26},
      {std::numeric_limits<float>::infinity(), 26},
  };
  // A fresh listing for each case, so the expected line counts hold case by case.
  for (const auto& c : cases) {
    Listed run;
    Rows img(0, 3, 2);
    for (int32_t col = 1; col <= 2; ++col) {
      img.data(col, 1) = c.mean;
      img.data(col, 2) = img.data(col, 3) = 0.0f;
    }
    // A refused constant must leave every cell as it was.
    const std::vector<float> before = img.cells;
    int32_t IERR = 0;
    normalise_scan(run.S, img.rows(2), 4, 3, IERR);
    EXPECT_EQ(IERR, c.IERR) << c.mean;
    const auto lines = run.lines();
    if (c.IERR == 0) {
      // The row holding the mean is scaled to 500, as in the first test.
      EXPECT_NEAR(img.cells[0], 500.0f, 1e-3f) << c.mean;
      continue;
    }
    EXPECT_EQ(img.cells, before) << c.mean;
    ASSERT_EQ(lines.size(), 7u) << c.mean;
    EXPECT_EQ(lines[2], "  ");
    EXPECT_EQ(lines[3], " READ_SCAN:  Error #26");
    EXPECT_EQ(lines[4].substr(0, 39), " **** WARNING: max. amplitude of scan =");
    EXPECT_EQ(lines[5], "       too large or small to be accepted as normalisation constant");
    EXPECT_EQ(lines[6], "      Data not normalised to range (-500,+500)");
  }
}

TEST(Resampling, SplineValuesAtTheGridColumns) {
  // A parabola along the arc is reproduced exactly by the spline, also past
  // the last input column.
  const auto q = [](double x) { return 1.0 + 2.0 * x - 3.0 * x * x; };
  const double pi = 3.14159265358979;
  struct Case {
    int32_t width, NCOL;
    float azrange;
  };
  const Case cases[] = {{200, 256, 360.0f}, {256, 256, 360.0f}, {128, 128, 180.0f}};
  for (const auto& c : cases) {
    Listed run;
    const float BDIAM = 0.2f;
    // Arc length of one input column; for example, 180 degrees over 128 columns gives pi*0.2/256,
    // the same spacing as the grid.
    const float DX_in = c.azrange * 3.1415927f * BDIAM / 360.0f / static_cast<float>(c.width);
    Rows img(1, 2, 256);
    for (int32_t r = 1; r <= 2; ++r)
      for (int32_t i = 1; i <= c.width; ++i)
        img.data(i, r) = static_cast<float>(q((i - 1) * (c.azrange / 360.0) * pi * 0.2 / c.width));
    float VMIN = 0.0f;
    int32_t IYMIN = 0, IYMAX = 0;
    // Rows are resampled onto 256 grid columns spaced pi*BDIAM/256, of which the first NCOL are
    // kept; ISEQ 3 shows up in the last listing line.
    resample_rows(run.S, img.rows(c.width), BDIAM, DX_in, 256, c.NCOL, 3, VMIN, IYMIN, IYMAX);
    double smallest = 1e30;
    for (int32_t k = 1; k <= 256; ++k) {
      // Columns past NCOL are zero, so for the half turn the smallest value is 0 and not q(0) = 1.
      const double want = k <= c.NCOL ? q((k - 1) * pi * 0.2 / 256) : 0.0;
      smallest = std::min(smallest, want);
      for (int32_t r = 1; r <= 2; ++r) {
        if (k > c.NCOL)
          EXPECT_EQ(img.data(k, r), 0.0f) << c.width << " col " << k;
        else
          EXPECT_NEAR(img.data(k, r), want, 2e-5) << c.width << " col " << k;
      }
    }
    // VMIN is the smallest value written to any grid column, the zeros included.
    EXPECT_NEAR(VMIN, smallest, 2e-5) << c.width;
    // With a tail of 1 row, the 2 data rows are grid rows 2 and 3.
    EXPECT_EQ(IYMIN, 2);
    EXPECT_EQ(IYMAX, 3);
    EXPECT_FLOAT_EQ(run.S.DX, static_cast<float>(pi * 0.2 / 256));
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].substr(0, 45), " NLINE =       2   AV or AMBIENT READING = 0.");
    EXPECT_EQ(lines[3], "");
    EXPECT_NE(lines[4].find("  ISEQ=3"), std::string::npos);
  }
}

TEST(DepthTails, TaperedMirrorsOfTheDataRowsFoundByPosition) {
  // Tails of 4 rows: the factors are exp(-ln(1000) ((k-1)/3)^2).
  const int32_t tail = 4, depth = 9, LX = 8;
  // Data rows are grid rows 5..13, and the tails are rows 1..4 and 14..17.
  Rows img(tail, depth, 10);
  for (int32_t r = 1; r <= depth; ++r)
    for (int32_t c = 1; c <= 10; ++c) img.data(c, r) = float(10 * r + c);
  // Data that happen to hold the null value are still data.
  img.data(3, 1) = -999.0f;
  img.data(5, 2) = -999.2f;
  img.data(4, depth) = -999.0f;
  const std::vector<float> before = img.cells;
  int32_t IYMIN = 5, IYMAX = 13;
  // IYMIN and IYMAX come in bounding the data rows and leave bounding the tails too.
  fill_depth_tails(img.rows(10), LX, 1.0f / 3.0f, IYMIN, IYMAX);
  EXPECT_EQ(IYMIN, 1);
  EXPECT_EQ(IYMAX, 17);
  for (int32_t k = 1; k <= tail; ++k) {
    // k = 1 gives f = 1, and k = 4 gives exp(-ln 1000) = 0.001.
    const double f = std::exp(-std::log(1000.0) * std::pow((k - 1) / 3.0, 2));
    for (int32_t c = 1; c <= 10; ++c) {
      const float top = img.at(c, 5 - k), bottom = img.at(c, 13 + k);
      if (c > LX) {  // beyond the grid columns nothing changes
        EXPECT_EQ(top, -999.0f);
        EXPECT_EQ(bottom, -999.0f);
        continue;
      }
      // Each tail row mirrors about the edge data row without repeating it: grid row 5-k takes row
      // 5+k. So the -999.2 in grid row 6, column 5 reaches grid row 4 unchanged.
      EXPECT_NEAR(top, img.at(c, 5 + k) * f, 1e-6 * std::fabs(img.at(c, 5 + k))) << k << " " << c;
      EXPECT_NEAR(bottom, img.at(c, 13 - k) * f, 1e-6 * std::fabs(img.at(c, 13 - k))) << k << " " << c;
    }
  }
  // The outermost row: grid row 1 is grid row 9 times 0.001.
  EXPECT_NEAR(img.at(2, 1), img.at(2, 9) * 0.001f, 1e-7);
  // The cells of grid rows 5..13, the data, stay exactly as they were.
  for (size_t i = size_t(tail) * 10; i < size_t(tail + depth) * 10; ++i)
    EXPECT_EQ(img.cells[i], before[i]) << "data cell " << i;
}

}  // namespace
}  // namespace corvanta
