// The working grid READ_SCAN fixes, its limits and the failures that end a
// run before any sample is changed.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/conditioning/next_pow2.h"
#include "tests/engine/conditioning/scan_call.h"

namespace corvanta::testing {
namespace {

TEST(ReadScanGrid, StandardImage) {
  // 401 rows of 360 columns every 2.5 mm between 200 filler rows.
  ScanCall scan(401, 360);
  // The fixed seed makes the noise, and so every listed value, the same on each run.
  scan.fill_noise(1);
  scan.run();
  ASSERT_EQ(scan.IERR, 0);
  EXPECT_EQ(MODULE_PARAMETERS_mp_LX, 256);  // 360 columns round to 2^8
  EXPECT_EQ(MODULE_PARAMETERS_mp_NX, 256);
  EXPECT_EQ(MODULE_PARAMETERS_mp_LX21, 129);
  EXPECT_EQ(MODULE_PARAMETERS_mp_LY, 1024);  // 801 rows
  EXPECT_EQ(MODULE_PARAMETERS_mp_LY21, 513);
  EXPECT_EQ(MODULE_PARAMETERS_mp_NY, 801);
  EXPECT_EQ(scan.NTOTX, 256);
  EXPECT_EQ(scan.NTOTY, 801);
  EXPECT_EQ(scan.NCOL, 256);
  EXPECT_EQ(scan.NBX, 7);  // 10 degrees of 256 columns is 7.1
  EXPECT_EQ(scan.state.NTAILY, 200);
  EXPECT_EQ(scan.state.JSS, 201);
  EXPECT_EQ(scan.state.JFF, 601);
  EXPECT_EQ(scan.state.IS, 1);
  EXPECT_EQ(scan.state.IF, 256);
  // The azimuth step is the circumference of a 0.2 m hole spread over the 256 grid columns.
  EXPECT_FLOAT_EQ(scan.state.DX, static_cast<float>(M_PI * 0.2 / 256));
  EXPECT_FLOAT_EQ(scan.state.DY, 0.0025f);
  // The 1-D scan array is expected to be still unallocated after this run.
  EXPECT_EQ(MODULE_DECLARE_1D_SCAN_ARRAY_mp_IV, nullptr);

  // These lines need not be adjacent, but each must appear after the one before it.
  const std::vector<std::string> in_order = {
      " Actual depth increment = 0.0025 (m)",
      " After doubling, FINAL NTAILX =    0  FINAL NTAILY =  200",
      " FINAL NTOTX =  256  FINAL NTOTY =    801",
      " LX = 256   LY =  1024",
      " GRADX =-0.999250E+03  GRADY = 0.502513E-02",  // 1/199
      " II =    1  IF =  256  JI =  201  JF =    601",
      " IXMIN =    1  IXMAX =  256  IYMIN =  201  IYMAX =    601",
      " IXN =    1  IXMIN =    1  IXX =  256  IXMAX =  256",
      " IYN =    1  IYMIN =    1  IYX =    801  IYMAX =    801",
      " NDX =   0   NDY =   0",
      // 255 columns of pi*0.2/256; 200 rows of 2.5 mm beyond each end.
      " XPMIN =        0.000  XPMAX =        0.626  YPMIN =      999.500  YPMAX =     1001.500",
      " Computing spectrum of scan ...",
  };
  // at keeps the furthest index seen so far. A missing line returns -1, which can never exceed at
  // (at starts at -1), so any missing line fails as well as any line out of order.
  int at = -1;
  for (const auto& line : in_order) {
    const int i = scan.find(line);
    EXPECT_GT(i, at) << line;
    at = std::max(at, i);
  }
  // This run stops after the spectrum step, so the picking preparation never starts.
  EXPECT_EQ(scan.find(" Preparing scan for picking ..."), -1);
  // The arc of a full turn of a 0.2 m hole.
  const std::string xmax = " XMIN=0.0  XMAX=";
  // The first two listing lines give the horizontal and depth ranges. XMAX is checked numerically
  // because it is printed from pi times 0.2.
  ASSERT_EQ(scan.lines[0].substr(0, xmax.size()), xmax);
  EXPECT_NEAR(std::stod(scan.lines[0].substr(xmax.size())), M_PI * 0.2, 1e-6);
  EXPECT_EQ(scan.lines[1], " YMIN=1000.0  YMAX=1001.0");
}

// LX is the transform length, NCOL the columns the data fill and NBX a count derived from them.
// Each case varies the width, diameter, depth step or azimuth range.
TEST(ReadScanGrid, AzimuthColumnsFollowTheDataWidth) {
  struct Case {
    int32_t width;
    float diam, dy, azrange;
    int32_t LX, NCOL, NBX;
  };
  const Case cases[] = {
      {360, 0.2159f, 0.00254f, 360.0f, 256, 256, 7},
      {180, 0.2159f, 0.00254f, 360.0f, 128, 128, 5},
      // 200 columns reach 256, which is kept when its pixels are nearly
      // square (d/DY = 1.04) and halved when 128 is closer to square.
      {200, 0.2159f, 0.00254f, 360.0f, 256, 256, 7},
      {200, 0.2159f, 0.01f, 360.0f, 128, 128, 5},
      // Half a turn of 128 columns: a full turn holds 256, data fill 128.
      {128, 0.2159f, 0.00254f, 180.0f, 256, 128, 7},
      {3, 0.2159f, 0.2f, 360.0f, 4, 4, 1},
  };
  for (const auto& c : cases) {
    // Nine data rows with no tails keep each case small. ISEQ 2 is used because only the column
    // grid is under test.
    ScanCall scan(9, c.width, 0, c.dy);
    scan.BDIAM = c.diam;
    scan.AZRANGE = c.azrange;
    scan.ISEQ = 2;
    scan.fill_noise(2);
    scan.run();
    EXPECT_EQ(scan.IERR, 0) << c.width;
    EXPECT_EQ(MODULE_PARAMETERS_mp_LX, c.LX) << c.width << " " << c.dy;
    EXPECT_EQ(scan.NCOL, c.NCOL) << c.width << " " << c.dy;
    EXPECT_EQ(scan.NBX, c.NBX) << c.width << " " << c.dy;
  }
}

// A window of 0.00005 is replaced by pi * 0.2, one circumference of the default hole.
TEST(ReadScanGrid, BackgroundWindowDefaultsToOneCircumference) {
  ScanCall scan(9, 16, 0, 0.01f);
  scan.fill_noise(3);
  scan.WIN_B = 0.00005f;
  scan.ISEQ = 2;
  scan.run();
  EXPECT_EQ(scan.IERR, 0);
  EXPECT_FLOAT_EQ(scan.WIN_B, 3.1415927f * 0.2f);
}

TEST(ReadScanGrid, RowCountMustBeDataAndTails) {
  {
    // 400 rows allow tails of 99 rows only: 400 + 4*99 rows, not 800.
    ScanCall scan(400, 360);
    scan.fill_noise(4);
    scan.run();
    // The row count is checked after the columns: NTOTX is already 256 when the count fails, and
    // no scan array has been allocated.
    EXPECT_EQ(scan.IERR, 1);
    EXPECT_EQ(scan.tail(2), (std::vector<std::string>{" NTOTY=796 not equal to NBDATA=800",
                                                      " **** IERR=1 ****"}));
    EXPECT_EQ(scan.NTOTX, 256);
    EXPECT_EQ(MODULE_DECLARE_1D_SCAN_ARRAY_mp_IV, nullptr);
  }
  {
    // Tails of 50 rows need 401 + 4*50 rows.
    ScanCall scan(401, 360, 100);
    scan.fill_noise(5);
    scan.run();
    EXPECT_EQ(scan.IERR, 0);
    EXPECT_EQ(scan.NTOTY, 601);
    EXPECT_EQ(scan.state.JSS, 101);
  }
}

// Each spoil breaks one precondition. Comparing the image with its copy shows that the check fails
// before any sample is written.
TEST(ReadScanGrid, ImagesTooSmallForTheGridFailBeforeAnyWrite) {
  struct Case {
    const char* what;
    void (*spoil)(ScanCall&);
    std::string line;
  };
  const Case cases[] = {
      {"rows shorter than LX",
       [](ScanCall& s) {
         // The rows are resized to 200 columns. Since 200 columns round up to LX = 256, each row
         // is shorter than the transform.
         s.NBCOL = 200;
         s.image.resize(size_t(s.NBDATA) * 200);
       },
       " NBCOL=200 less than NCOL=200 or LX=256"},
      {"negative tails",
       [](ScanCall& s) {
         s.offset = -2;  // NTAILY -1: 401 - 4 rows would pass the count
         s.NBDATA = 397;
       },
       " NTAILY=-1 negative"},
  };
  for (const auto& c : cases) {
    ScanCall scan(401, 200);
    scan.fill_noise(6);
    c.spoil(scan);
    const std::vector<float> before = scan.image;
    scan.run();
    EXPECT_EQ(scan.IERR, 1) << c.what;
    EXPECT_EQ(scan.tail(2), (std::vector<std::string>{c.line, " **** IERR=1 ****"})) << c.what;
    EXPECT_EQ(scan.image, before) << c.what;
  }
}

// The data rows exceed the 2000400-row limit. The grid first resets NY and drops the tails, and
// the row count check then fails because the image holds one row fewer than the data.
TEST(ReadScanGrid, RowLimitLeavesNoRowsBeyondTheImage) {
  // More than 2000400 rows: the grid keeps 2000400 of them without tails, so
  // the image holds fewer rows than the data.
  ScanCall scan(2000401, 4, 0, 0.01f, 0.0f, 4);
  scan.NBDATA = 2000400;
  scan.image.resize(size_t(4) * 2000400);
  scan.run();
  EXPECT_EQ(scan.IERR, 1);
  EXPECT_NE(scan.find(" **** NY RE-SET TO *****  NTAILY RE-SET TO     0 ****"), -1);
  EXPECT_EQ(scan.tail(2), (std::vector<std::string>{
                              " NDEPTH=2000401 data rows and tails exceed NBDATA=2000400",
                              " **** IERR=1 ****"}));
}

TEST(ReadScanGrid, DepthIncrementChecks) {
  {
    // With no rows the run fails with IERR 3 before any depth increment is worked out or listed.
    ScanCall scan(0, 360);
    scan.NBDATA = 400;
    scan.run();
    EXPECT_EQ(scan.IERR, 3);
    EXPECT_EQ(scan.tail(4),
              (std::vector<std::string>{"", "", " ***** NO DATA DETECTED OVER DESIGNATED DEPTH RANGE ****",
                                        " *** IERR=3 ***"}));
    EXPECT_EQ(scan.find(" Actual depth increment = 0.0025 (m)"), -1);
  }
  {
    // 0.03 m over 400 steps is 0.000075 m.
    ScanCall scan(401, 360, 200, 0.000075f);
    scan.ZBOT = 1000.03f;
    scan.run();
    EXPECT_EQ(scan.IERR, 2);
    EXPECT_EQ(scan.tail(5),
              (std::vector<std::string>{" Actual depth increment = 0.0001 (m)", "  ", "  ",
                                        " Actual depth increment too small", " *** IERR=2 ***"}));
  }
  struct Case {
    int32_t rows;
    float top, bottom;
    int32_t IERR;
  };
  // With 31 rows there are 30 steps. 0.0031 m gives 0.000103 m and passes, 0.0029 m gives
  // 0.0000967 m and fails, so the smallest accepted step lies between the two.
  const Case cases[] = {
      {31, 10.0f, 10.0031f, 0},  // 0.000103 m
      {31, 10.0f, 10.0029f, 2},  // 0.0000967 m
      {1, 10.0f, 10.5f, 2},      // one row: no step at all
      {1, 10.0f, 10.0f, 2},
  };
  for (const auto& c : cases) {
    ScanCall scan(c.rows, 16, 14);  // tails of 7 rows: 31 + 28 rows
    scan.ZTOP = c.top;
    scan.ZBOT = c.bottom;
    scan.fill_noise(7);
    scan.ISEQ = 2;
    scan.run();
    EXPECT_EQ(scan.IERR, c.IERR) << c.rows << " " << c.bottom;
  }
}

TEST(ReadScanGrid, TransformLengthsOutsideTheTables) {
  struct Case {
    int32_t width;
    const char* line;
  };
  const Case cases[] = {
      {1, " **** Transform length LX=1 not within 4 to 131072 ****"},
      {2, " **** Transform length LX=2 not within 4 to 131072 ****"},
      // 300000 columns round to 2^18, finer than the data, so no halving.
      {300000, " **** Transform length LX=262144 not within 4 to 131072 ****"},
  };
  for (const auto& c : cases) {
    // Stops before the image is read: a small image stands in for it.
    ScanCall scan(9, 4, 0, 0.01f);
    // NBCOL is at least NCOL and at least LX in every case, so the column-width check cannot fail
    // before the transform-length check.
    scan.NCOL = c.width;
    scan.NBCOL = std::max(c.width, 256);
    scan.run();
    EXPECT_EQ(scan.IERR, 5) << c.width;
    EXPECT_EQ(scan.tail(3), (std::vector<std::string>{"", c.line, " *** IERR=5 ***"}));
  }
}

TEST(ReadScanGrid, DepthTransformLengthLimit) {
  // 524289 data rows with tails of 131072 rows: 1048577 grid rows would
  // need LY = 2^21 > 2000400. Noise keeps the normalisation usable.
  const int32_t rows = 524289;
  ScanCall scan(rows, 4, 262144, 1.0f, 0.0f, 4);
  scan.fill_noise(9);
  scan.run();
  // 524289 + 2*262144 = 1048577. The next power of two, 2^21 = 2097152, is above the 2000400
  // limit.
  EXPECT_EQ(scan.NTOTY, 1048577);
  EXPECT_EQ(scan.IERR, 5);
  EXPECT_EQ(scan.tail(3), (std::vector<std::string>{"", " **** DATA LENGTH EXCEEDS LMAX (2000400)",
                                                    " *** IERR=5 ***"}));
}

// L is never below 4, so N = 1 still gives 4. A power equal to the limit is accepted. A failure
// lists three lines, and a success lists nothing.
TEST(NextPow2, SmallestPowerOfTwoWithinTheLimit) {
  struct Case {
    int32_t N, LIMIT, L, IERR;
  };
  const Case cases[] = {
      {1, 2000400, 4, 0},          {4, 2000400, 4, 0},          {5, 2000400, 8, 0},
      {801, 2000400, 1024, 0},     {1048576, 2000400, 1048576, 0},
      {1048577, 2000400, 2097152, 5},  // the first power not below the limit
      {1048576, 1048576, 1048576, 0},  // a length equal to the limit fits
      {1048577, 1048576, 1048576, 5},
  };
  for (const auto& c : cases) {
    TempDir dir;
    RunListing out;
    // The listing goes to a file in the temporary directory. It is closed before read_lines reads
    // it back.
    out.open("CORVANTA17.OUT");
    int32_t L = 0, IERR = 0;
    NEXT_POW2(c.N, L, c.LIMIT, IERR, out);
    out.close();
    EXPECT_EQ(L, c.L) << c.N;
    EXPECT_EQ(IERR, c.IERR) << c.N;
    const auto lines = read_lines("CORVANTA17.OUT");
    if (c.IERR == 0) {
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_EQ(lines, (std::vector<std::string>{"", " **** DATA LENGTH EXCEEDS LMAX (" +
                                                         std::to_string(c.LIMIT) + ")",
                                                 " *** IERR=5 ***"}));
    }
  }
}

// Each case spoils one setting. The general settings message comes before the line naming that
// setting, then IERR 40. A NaN diameter fails the same positivity check as zero.
TEST(ReadScanGrid, UnusableSettings) {
  struct Case {
    const char* what;
    void (*spoil)(ScanCall&);
    const char* line;
  };
  const Case cases[] = {
      {"diameter", [](ScanCall& s) { s.BDIAM = 0.0f; }, " **** BDIAM must be positive"},
      {"NaN diameter", [](ScanCall& s) { s.BDIAM = std::nanf(""); }, " **** BDIAM must be positive"},
      {"azimuth range", [](ScanCall& s) { s.AZRANGE = 400.0f; }, " **** AZRANGE must lie in (0, 360]"},
      {"background option", [](ScanCall& s) { s.IB = 3; }, " **** IB must be 2 or 4"},
      {"window", [](ScanCall& s) { s.WIN_B = std::nanf(""); }, " **** WIN_B is not a number"},
  };
  for (const auto& c : cases) {
    ScanCall scan(9, 16, 0, 0.01f);
    scan.fill_noise(10);
    c.spoil(scan);
    scan.run();
    EXPECT_EQ(scan.IERR, 40) << c.what;
    EXPECT_EQ(scan.tail(4), (std::vector<std::string>{"  ",
                                                      " **** Scan geometry or background settings not usable ****",
                                                      c.line, " **** IERR=40 ****"}))
        << c.what;
  }
}

}  // namespace
}  // namespace corvanta::testing
