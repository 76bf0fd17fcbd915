#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/record_reader.h"
#include "driver/scan_file.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::TempDir;
using testing::write_file;

const std::string kHeaders = "Depth,Ampl,Ampl,Ampl\nm,,,\n";

// A scan file taken through every reading step, as a run does.
struct Loaded {
  std::optional<Stop> stop;
  ScanLayout layout;
  ScanWindow window;
  LoadedRows rows;
  std::vector<float> src;
  std::string console;
  std::string warnings;

  // Data row k (1-based within the window), column j.
  float cell(int k, int j) const {
    return src[static_cast<size_t>(kFillerRows + k - 1) * layout.row_length + (j - 1)];
  }
};

// `between_passes`, when given, runs after the depth pass, before the rows
// are loaded.
Loaded load(const std::string& name, float zmin, float zmax, int32_t icolor = 0,
            char channel = 'X', const std::function<void()>& between_passes = {}) {
  Loaded r;
  std::ostringstream console;
  std::ostringstream warnings;
  auto finish = [&](Stop s) {
    r.stop = std::move(s);
    r.console = console.str();
    r.warnings = warnings.str();
    return std::move(r);
  };
  auto opened = open_scan_file(name);
  if (auto* s = std::get_if<Stop>(&opened)) return finish(*s);
  ScanFile& scan = std::get<ScanFile>(opened);
  auto layout = read_scan_layout(scan);
  if (auto* s = std::get_if<Stop>(&layout)) return finish(*s);
  r.layout = std::get<ScanLayout>(layout);
  auto window = scan_depth_pass(scan, r.layout, zmin, zmax, console, warnings);
  if (auto* s = std::get_if<Stop>(&window)) return finish(*s);
  r.window = std::get<ScanWindow>(window);
  r.src.assign(static_cast<size_t>(r.layout.row_length) * (r.window.NDEPTH + 2 * kFillerRows),
               kNullValue);
  if (between_passes) between_passes();
  auto rows = LOAD_SCAN_ROWS(scan, r.layout, r.window, icolor, channel, r.src);
  if (auto* s = std::get_if<Stop>(&rows)) return finish(*s);
  r.rows = std::get<LoadedRows>(rows);
  print_loading_warnings(warnings, scan, r.layout, r.rows);
  r.console = console.str();
  r.warnings = warnings.str();
  return r;
}

TEST(ScanFile, ColumnCountCountsFields) {
  struct Case {
    const char* record;
    int32_t count;
  };
  const Case cases[] = {
      {"1000.5,1,2,3", 3},
      {"1000.5,1,2,3,", 3},   // a trailing comma adds no column
      {"1000.5,1,2,3,,", 3},
      {"1000.5,1,,3", 3},     // an empty cell is a missing value of its column
      {"1000.5,,,3", 3},
      {"1000.5, 1 , 2", 2},
      {"1000.5,255.128.0,3.4.12", 2},
      {"1000.5", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(column_count_of(c.record), c.count) << c.record;
}

TEST(ScanFile, TransformLengthIsTheNearestPowerOfTwo) {
  // k = nint(log10(n) / 0.30103); the halfway points lie at n = 2^(k + 1/2).
  const std::pair<int32_t, int32_t> cases[] = {
      {1, 1},     {2, 2},     {3, 4},       {5, 4},        {6, 8},         {64, 64},
      {90, 64},   {91, 128},  {180, 128},   {181, 128},    {182, 256},     {200, 256},
      {360, 256}, {362, 256}, {363, 512},   {2048, 2048},  {0, 0},
  };
  for (auto [n, lx] : cases) EXPECT_EQ(transform_length(n), lx) << n;
}

TEST(ScanFile, WindowStepAndRows) {
  TempDir dir;
  // Depths 999.0 to 1011.0 every 0.1 m; column j of data record i holds
  // 1000 i + j. Blank lines are passed over and not counted.
  std::string text = kHeaders;
  for (int i = 1; i <= 121; ++i) {
    char depth[32];
    std::snprintf(depth, sizeof depth, "%.1f", 999.0 + 0.1 * (i - 1));
    text += depth;
    for (int j = 1; j <= 3; ++j) {
      text += ',';
      text += std::to_string(1000 * i + j);
    }
    text += "\n";
    if (i == 4 || i == 50) text += "\n   \n";
  }
  write_file("grey.wai", text);
  const Loaded r = load("grey.wai", 1000.0f, 1010.0f);
  ASSERT_FALSE(r.stop);
  EXPECT_EQ(r.layout.column_count, 3);
  EXPECT_EQ(r.layout.LX, 4);
  EXPECT_EQ(r.layout.row_length, 4);
  EXPECT_EQ(r.window.NDEPTH, 101);
  EXPECT_EQ(r.window.first_position, 11);
  EXPECT_EQ(r.window.first_depth, 1000.0f);
  EXPECT_EQ(r.window.last_depth, 1010.0f);
  EXPECT_EQ(r.window.step, 10.0f / 100.0f);
  EXPECT_EQ(r.console, "\n Actual depth increment = 0.1000 (m)\n");
  EXPECT_EQ(r.rows.rows, 101);
  for (int k = 1; k <= 101; ++k) {
    const int i = k + 10;
    for (int j = 1; j <= 3; ++j) ASSERT_EQ(r.cell(k, j), 1000.0f * i + j) << k << "," << j;
    ASSERT_EQ(r.cell(k, 4), kNullValue);  // beyond the column count
  }
  const size_t data_end = static_cast<size_t>(kFillerRows + 101) * 4;
  for (size_t e = 0; e < r.src.size(); ++e) {
    if (e < kFillerRows * 4u || e >= data_end) {
      ASSERT_EQ(r.src[e], kNullValue) << e;
    }
  }
}

TEST(ScanFile, EmptyCellsAndTrailingCommasKeepRowsAligned) {
  TempDir dir;
  write_file("gaps.wai", kHeaders +
                             "1000.00,1,2,3,\r\n"
                             "1000.01,4,,6\r\n"
                             "1000.02,7\r\n"
                             "1000.03,,,\r\n"
                             "1000.04 , +10 ,1.1D1, 12 ,13\r\n"
                             "1000.05,14,15,16,\r\n");
  const Loaded r = load("gaps.wai", 1000.0f, 1000.05f);
  ASSERT_FALSE(r.stop);
  EXPECT_EQ(r.layout.column_count, 3);
  EXPECT_EQ(r.window.NDEPTH, 6);  // 1000.05 lies inside, read as a float
  const float N = kNullValue;
  const float expected[6][3] = {{1, 2, 3}, {4, N, 6}, {7, N, N}, {N, N, N}, {10, 11, 12},
                                {14, 15, 16}};
  for (int k = 1; k <= 6; ++k)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(r.cell(k, j), expected[k - 1][j - 1]) << k << "," << j;
  EXPECT_EQ(r.console, "\n Actual depth increment = 0.0100 (m)\n");
  // Only the record cut short counts: the one ending in commas left its
  // cells empty as written. The fourth value of line 7 is ignored, with a
  // warning of its own.
  EXPECT_EQ(r.warnings, " **** Warning: 2 cells of the depth window in gaps.wai cannot be read "
                        "as numbers and are taken as missing; the first in line 5, column 2\n"
                        " **** Warning: 1 record of the depth window in gaps.wai holds more than "
                        "the 3 values of line 3, and the values beyond are ignored; the first in "
                        "line 7, with 4\n");
}

TEST(ScanFile, ColourChannels) {
  TempDir dir;
  write_file("c.wag", "Depth,C1,C2,C3,C4,C5\nm,,,,,\n"
                      "1000.0,3.4.12,255.255.255,-999.-999.-999,1.2,10.20.30.40\n"
                      "1000.1,0.0.0,1.1.1,,200.100.50,3.4.12\n");
  struct Case {
    char channel;
    float row1[5];
    float row2[5];
  };
  const float N = kNullValue;
  const float a255 = std::sqrt(3.0f * 255.0f * 255.0f);
  const float a1 = std::sqrt(3.0f);
  const float a_row2 = std::sqrt(200.0f * 200.0f + 100.0f * 100.0f + 50.0f * 50.0f);
  const float a_row1_5 = std::sqrt(10.0f * 10.0f + 20.0f * 20.0f + 30.0f * 30.0f);
  const Case cases[] = {
      {'R', {3, 255, N, N, 10}, {0, 1, N, 200, 3}},
      {'G', {4, 255, N, N, 20}, {0, 1, N, 100, 4}},
      {'B', {12, 255, N, N, 30}, {0, 1, N, 50, 12}},
      {'A', {13, a255, N, N, a_row1_5}, {0, a1, N, a_row2, 13}},
      {'r', {N, N, N, N, N}, {N, N, N, N, N}},  // only upper-case letters select a channel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    const Loaded r = load("c.wag", 999.0f, 1001.0f, 1, c.channel);
    ASSERT_FALSE(r.stop);
    EXPECT_EQ(r.layout.column_count, 5);
    EXPECT_EQ(r.layout.row_length, 5);
    for (int j = 1; j <= 5; ++j) {
      EXPECT_EQ(r.cell(1, j), c.row1[j - 1]) << j;
      EXPECT_EQ(r.cell(2, j), c.row2[j - 1]) << j;
    }
  }
}

TEST(ScanFile, UnreadableCellsAreMissingValuesAndReadingGoesOn) {
  TempDir dir;
  const float N = kNullValue;
  struct Case {
    const char* what;
    std::string bad_record;  // data record 3 of 5; the others hold 1,2,3
    std::vector<float> row3;
    std::string warning;
  };
  const std::string cells = "cells of the depth window in bad.wai cannot be read as numbers and ";
  const Case cases[] = {
      {"text", "103.0,5,oops,7", {5, N, 7},
       " **** Warning: 1 cell of the depth window in bad.wai cannot be read as numbers and is "
       "taken as missing; the first in line 5, column 2\n"},
      {"NaN and infinities", "103.0,nan,1e39,-Inf", {N, N, N},
       " **** Warning: 3 " + cells + "are taken as missing; the first in line 5, column 1\n"},
      {"a NUL", std::string("103.0,5,6\0,7", 12), {5, N, 7},
       " **** Warning: 1 cell of the depth window in bad.wai cannot be read as numbers and is "
       "taken as missing; the first in line 5, column 2\n"},
      {"a colour cell", "103.0,255.128.0,6,7", {N, 6, 7},
       " **** Warning: 1 cell of the depth window in bad.wai cannot be read as numbers and is "
       "taken as missing; the first in line 5, column 1\n"},
      {"cut short", "103.0,5", {5, N, N},
       " **** Warning: 2 " + cells + "are taken as missing; the first in line 5, column 2\n"},
      {"empty cells as written", "103.0,,,", {N, N, N}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = kHeaders;
    for (int i = 1; i <= 5; ++i)
      text += (i == 3 ? c.bad_record : std::to_string(100 + i) + ".0,1,2,3") + "\n";
    write_file("bad.wai", text);
    const Loaded r = load("bad.wai", 0.0f, 200.0f);
    ASSERT_FALSE(r.stop);
    EXPECT_EQ(r.rows.rows, 5);
    EXPECT_EQ(r.warnings, c.warning);
    for (int k = 1; k <= 5; ++k)
      for (int j = 1; j <= 3; ++j)
        EXPECT_EQ(r.cell(k, j), k == 3 ? c.row3[j - 1] : static_cast<float>(j)) << k << "," << j;
  }

  // Colour texts: three numbers or none; a missing channel letter reads nothing
  // and takes nothing as missing.
  write_file("c.wag", "Depth,C1,C2\nm,,\n1000.0,1.2.3,1.x.3\n1000.1,1.2.3,4.5.6\n");
  const Loaded g = load("c.wag", 999.0f, 1001.0f, 1, 'G');
  EXPECT_EQ(g.cell(1, 1), 2.0f);
  EXPECT_EQ(g.cell(1, 2), N);
  EXPECT_EQ(g.cell(2, 2), 5.0f);
  EXPECT_EQ(g.warnings, " **** Warning: 1 cell of the depth window in c.wag cannot be read as "
                        "numbers and is taken as missing; the first in line 3, column 2\n");
  EXPECT_EQ(load("c.wag", 999.0f, 1001.0f, 1, 'x').warnings, "");
}

TEST(ScanFile, UnreadableOrNonFiniteDepthEndsThePassWithAWarning) {
  TempDir dir;
  // Depths beyond the float range read as infinities; NaN and Inf texts are
  // no numbers at all. Either way the pass ends at that record, and the
  // records before it are the window.
  for (const char* depth : {"END", "1e39", "-1e39", "1.0E+39", "1D40", "nan", "inf", "-Infinity"}) {
    SCOPED_TRACE(depth);
    std::string text = kHeaders;
    for (int i = 1; i <= 5; ++i) text += std::to_string(100 + i) + ".0,1,2,3\n";
    write_file("far.wai", text + depth + ",1,2,3\n200.0,1,2,3\n");
    const Loaded r = load("far.wai", 0.0f, std::numeric_limits<float>::infinity());
    ASSERT_FALSE(r.stop);
    EXPECT_EQ(r.window.NDEPTH, 5);
    EXPECT_EQ(r.window.last_depth, 105.0f);
    EXPECT_EQ(r.window.unusable_depth_line, 8);
    EXPECT_EQ(r.rows.rows, 5);
    EXPECT_EQ(r.console, "\n Actual depth increment = 1.0000 (m)\n");
    EXPECT_EQ(r.warnings, " **** Warning: cannot read the depth in far.wai (line 8); the depth "
                          "pass ends there\n");
  }
}

// The last record of a file cut off inside it, and records holding more
// values than line 3: warned about, once per kind, with the line and the
// count; what is stored stays what the cells say. Four whole records of five
// columns (lines 3 to 6) come before the records of each case.
TEST(ScanFile, CutAndOverlongRecords) {
  TempDir dir;
  const float N = kNullValue;
  const std::string missing = " **** Warning: %s of the depth window in cut.wai cannot be read "
                              "as numbers and are taken as missing; the first in line 7, %s\n";
  const auto missing_warning = [&](const char* cells, const char* column) {
    char text[256];
    std::snprintf(text, sizeof text, missing.c_str(), cells, column);
    return std::string(text);
  };
  const std::string long_records = " of the depth window in cut.wai ";
  struct Case {
    const char* what;
    std::string records;      // from line 7 on
    int32_t NDEPTH;
    std::vector<float> row5;  // when the window holds it
    std::string warnings;
  };
  const Case cases[] = {
      {"cut after a comma", "1000.04,6,7,", 5, {6, 7, N, N, N},
       missing_warning("3 cells", "column 3")},
      {"the same with its line end", "1000.04,6,7,\n", 5, {6, 7, N, N, N}, ""},
      {"cut inside a value", "1000.04,6,7,8", 5, {6, 7, 8, N, N},
       missing_warning("2 cells", "column 4")},
      {"whole without its line end", "1000.04,6,7,8,9,10", 5, {6, 7, 8, 9, 10}, ""},
      {"whole with a trailing comma", "1000.04,6,7,8,9,10,", 5, {6, 7, 8, 9, 10}, ""},
      {"cut inside its depth", "10", 4, {},
       " **** Warning: the last record of cut.wai (line 7) is cut short: it has no line end and "
       "holds 0 of the 5 values of line 3; it lies outside the depth window\n"},
      {"cut outside the window", "1002.00,6,7,", 4, {},
       " **** Warning: the last record of cut.wai (line 7) is cut short: it has no line end and "
       "holds 2 of the 5 values of line 3; it lies outside the depth window\n"},
      {"two records too long", "1000.04,6,7,8,9,10,11,12\n1000.05,1,2,3,4,5,6\n", 6,
       {6, 7, 8, 9, 10},
       " **** Warning: 2 records" + long_records + "hold more than the 5 values of line 3, and "
       "the values beyond are ignored; the first in line 7, with 7\n"},
      {"empty items beyond the columns", "1000.04,6,7,8,9,10,,,\n", 5, {6, 7, 8, 9, 10}, ""},
      {"250,000 values too many", [] {
         std::string r = "1000.04,6,7,8,9,10";
         for (int k = 0; k < 250000; ++k) r += ",1";
         return r + "\n";
       }(),
       5, {6, 7, 8, 9, 10},
       " **** Warning: 1 record" + long_records + "holds more than the 5 values of line 3, and "
       "the values beyond are ignored; the first in line 7, with 250005\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "Depth,A,B,C,D,E\nm,,,,,\n";
    for (int i = 0; i < 4; ++i) text += "1000.0" + std::to_string(i) + ",1,2,3,4,5\n";
    write_file("cut.wai", text + c.records);
    const Loaded r = load("cut.wai", 999.0f, 1001.0f);
    ASSERT_FALSE(r.stop);
    EXPECT_EQ(r.window.NDEPTH, c.NDEPTH);
    EXPECT_EQ(r.rows.rows, c.NDEPTH);
    EXPECT_EQ(r.warnings, c.warnings);
    for (int j = 1; j <= 5; ++j) {
      EXPECT_EQ(r.cell(4, j), static_cast<float>(j)) << j;
      if (!c.row5.empty()) {
        EXPECT_EQ(r.cell(5, j), c.row5[size_t(j - 1)]) << j;
      }
    }
  }
}

// A file written over after its depth pass, before its rows are read: fewer
// rows or other depths fail the run, naming the line and the row; a file
// replaced by another one under its name is read on as it was opened.
TEST(ScanFile, FileChangedBetweenThePasses) {
  TempDir dir;
  // Row k (1 to 6) at 1000.0(k-1) m on line k + 2 holds k1, k2, k3.
  std::string text = kHeaders;
  for (int k = 1; k <= 6; ++k) {
    const std::string n = std::to_string(k);
    text += "1000.0" + std::to_string(k - 1) + "," + n + "1," + n + "2," + n + "3\n";
  }
  const std::string changed = " **** Scan file changed.wai changed while it was read: ";
  struct Case {
    const char* what;
    std::string now;  // the file's text after the depth pass
    std::string failure;
  };
  std::string other_depths = text;
  other_depths.replace(other_depths.find("1000.02"), 7, "1000.07");
  const Case cases[] = {
      {"shortened", text.substr(0, text.find("1000.03")),
       changed + "it ends after line 5, before row 4 of the 6 rows of its depth window"},
      {"cut inside a row", text.substr(0, text.find("1000.04") - 4),
       changed + "it ends after line 6, before row 5 of the 6 rows of its depth window"},
      {"other depths", other_depths,
       changed + "line 5, row 3 of its depth window, no longer holds the depth 1000.02 m found "
                 "before"},
      {"a longer header", "Depth,A,B,C,D\n" + text.substr(text.find('\n') + 1),
       changed + "line 3, row 1 of its depth window, no longer holds the depth 1000.0 m found "
                 "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("changed.wai", text);
    const Loaded r = load("changed.wai", 999.0f, 1001.0f, 0, 'X',
                          [&] { write_file("changed.wai", c.now); });
    ASSERT_TRUE(r.stop);
    EXPECT_EQ(r.stop->lines, (std::vector<std::string>{
                                 "", c.failure,
                                 " **** Run not made: the image file was not read whole"}));
    EXPECT_TRUE(r.stop->run_only);
    EXPECT_EQ(r.stop->exit_status, kExitRunFailed);
  }

  write_file("changed.wai", text);
  const Loaded r = load("changed.wai", 999.0f, 1001.0f, 0, 'X', [&] {
    write_file("new.wai", other_depths.substr(0, 40));
    std::filesystem::rename("new.wai", "changed.wai");
  });
  ASSERT_FALSE(r.stop);
  EXPECT_EQ(r.rows.rows, 6);
  EXPECT_EQ(r.cell(6, 3), 63.0f);
  EXPECT_EQ(r.warnings, "");
}

TEST(ScanFile, Stops) {
  TempDir dir;
  const std::vector<std::string> too_small = {"", " Actual depth increment too small",
                                              " *** STOP called from CORVANTA17_INTERFACE ***"};
  write_file("flat.wai", kHeaders + "1000.00,1,2\n1000.00,1,2\n1000.00,1,2\n");
  write_file("fine.wai", kHeaders + "1000.00000,1,2\n1000.00005,1,2\n");
  write_file("down.wai", kHeaders + "1000.2,1,2\n1000.1,1,2\n1000.0,1,2\n");
  write_file("torn.wai", kHeaders + "1000.0,1,2\n1000.1,1,2\n2000.0,1,2\n1000.2,1,2\n");
  write_file("narrow.wai", kHeaders + "1000.0,1\n1000.1,1\n");
  write_file("nocomma.wai", kHeaders + "1000.0\n1000.1\n");
  write_file("headers.wai", kHeaders);
  write_file("nodepth.wai", kHeaders + "x,1,2\n1000.1,1,2\n");
  struct Case {
    const char* file;
    float zmin, zmax;
    std::string console;
    std::vector<std::string> own;     // this system's message (standard error)
    std::vector<std::string> report;  // the report's own stop lines (standard output)
    bool pause;
    int status;
  };
  const std::string no_increment = "\n Actual depth increment = 0.0000 (m)\n";
  const Case cases[] = {
      {"flat.wai", 999, 1001, no_increment, {}, too_small, true, kExitStopped},
      {"fine.wai", 999, 1001, "\n Actual depth increment = 0.0001 (m)\n", {}, too_small, true,
       kExitStopped},
      // No record in the window: where the file's depths lie, first.
      {"down.wai", 2000, 3000, no_increment,
       {" **** No record of down.wai lies in the depth window 2000.0 to 3000.0 m; its depths run "
        "from 1000.2 to 1000.0 m"},
       too_small, true, kExitStopped},
      {"down.wai", 1000.15f, 999.5f, no_increment,
       {" **** No record of down.wai lies in the depth window 1000.15 to 999.5 m (its top lies "
        "below its bottom); its depths run from 1000.2 to 1000.0 m"},
       too_small, true, kExitStopped},
      {"nodepth.wai", 999, 1001, no_increment,
       {" **** No record of nodepth.wai lies in the depth window 999.0 to 1001.0 m; it holds no "
        "readable depth"},
       too_small, true, kExitStopped},
      {"down.wai", 999, 1001, "\n Actual depth increment = 0.1000 (m)\n",
       {"", " **** Depths must increase inside the depth window in down.wai (line 4)"}, {}, true,
       kExitBadInput},
      {"torn.wai", 999, 1001, "\n Actual depth increment = 0.1000 (m)\n",
       {"", " **** Depths must increase inside the depth window in torn.wai (line 6)"}, {}, true,
       kExitBadInput},
      {"narrow.wai", 999, 1001, "",
       {"", " **** Fewer than 2 columns in scan file narrow.wai (line 3)"}, {}, true,
       kExitBadInput},
      {"nocomma.wai", 999, 1001, "",
       {"", " **** Fewer than 2 columns in scan file nocomma.wai (line 3)"}, {}, true,
       kExitBadInput},
      {"headers.wai", 999, 1001, "", {"", " **** No data record in scan file headers.wai"}, {},
       true, kExitBadInput},
      {"nosuch.wai", 999, 1001, "", {}, {" **** Problem opening scan file: nosuch.wai"}, false,
       kExitStopped},
      {".", 999, 1001, "", {}, {" **** Problem opening scan file: ."}, false,
       kExitStopped},  // a folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.zmin));
    const Loaded r = load(c.file, c.zmin, c.zmax);
    ASSERT_TRUE(r.stop);
    EXPECT_EQ(r.console, c.console);
    EXPECT_EQ(r.stop->lines, c.own);
    EXPECT_EQ(r.stop->report_lines, c.report);
    EXPECT_EQ(r.stop->pause, c.pause);
    EXPECT_EQ(r.stop->exit_status, c.status);
  }
}

TEST(ScanFile, ConsoleLines) {
  std::ostringstream out;
  print_scan_file_lines(out, "/logs/well.wai", "run1.par", std::nullopt);
  print_scan_file_lines(out, "well.wag", "b.par", std::string("blank.txt"));
  EXPECT_EQ(out.str(), " " + std::string(52, '-') +
                           "\n Scan file = /logs/well.wai\n Parameter file = run1.par\n"
                           " " + std::string(52, '-') +
                           "\n Scan file = well.wag\n Parameter file = b.par\n"
                           " Blanking file = blank.txt\n");
}

TEST(ScanFile, WideFilteredImageReadsBack) {
  TempDir dir;
  // The shape of a filtered image of 2048 columns: records of 26,632 characters.
  const int nx = 2048;
  std::string text = "Depth";
  for (int j = 0; j < nx; ++j) text += ",Ampl     ";
  text += "\nm,0";
  for (int j = 0; j < nx; ++j) text += ", ";
  text += "\n";
  for (int i = 0; i < 3; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%8.3f", 1000.0 + 0.01 * i);
    std::string rec = buf;
    for (int j = 1; j <= nx; ++j) {
      std::snprintf(buf, sizeof buf, ",%12.5E", (i % 2 ? -0.25 : 0.5) * j);
      rec += buf;
    }
    ASSERT_EQ(rec.size(), 8u + 13u * nx);
    text += rec + "\n";
  }
  write_file("well+f1.wax", text);
  const Loaded r = load("well+f1.wax", 999.0f, 1001.0f);
  ASSERT_FALSE(r.stop);
  EXPECT_EQ(r.layout.column_count, nx);
  EXPECT_EQ(r.layout.LX, nx);
  EXPECT_EQ(r.window.NDEPTH, 3);
  for (int k = 1; k <= 3; ++k)
    for (int j = 1; j <= nx; ++j)
      ASSERT_EQ(r.cell(k, j), ((k - 1) % 2 ? -0.25f : 0.5f) * j) << k << "," << j;
}

// An image of several megabytes, so that its rows come in several blocks:
// rows read in parallel hold the same bytes with any number of threads, and
// the missing cells are counted and the first of them found as one thread
// finds them, also when blocks begin with blank lines or bad cells.
TEST(ScanFile, RowsReadInParallelWithAnyNumberOfThreads) {
  TempDir dir;
  constexpr int kRows = 20011, kCols = 60;
  std::string text = "Depth";
  for (int j = 0; j < kCols; ++j) text += ",Ampl";
  text += "\nm\n";
  int64_t line = 2;
  int64_t bad = 0, first_bad_line = 0, first_bad_column = 0;
  for (int k = 1; k <= kRows; ++k) {
    if (k % 700 == 0) {
      text += "\n";  // a blank line, passed over
      ++line;
    }
    ++line;
    char depth[32];
    std::snprintf(depth, sizeof depth, "%.4f", 1000.0 + 0.0025 * (k - 1));
    text += depth;
    const int cut = k == 2500 ? 40 : kCols;  // one record cut short
    for (int j = 1; j <= cut; ++j) {
      const bool unreadable = (k * 7 + j * 13) % 997 == 0;
      if (unreadable) {
        if (bad++ == 0) {
          first_bad_line = line;
          first_bad_column = j;
        }
        text += ",x";
      } else {
        text += ',';
        text += std::to_string(k % 97);
        text += '.';
        text += std::to_string(j);
      }
    }
    if (cut < kCols) bad += kCols - cut;
    text += "\n";
  }
  write_file("big.wai", text);
  ASSERT_GT(text.size(), RecordReader::kBufferSize);

  const int saved = omp_get_max_threads();
  std::vector<float> first;
  for (const int threads : {1, 2, 3, 8}) {
    omp_set_num_threads(threads);
    const Loaded r = load("big.wai", 0.0f, 2000.0f);
    ASSERT_FALSE(r.stop.has_value());
    EXPECT_EQ(r.rows.rows, kRows);
    EXPECT_EQ(r.rows.missing_cells, bad) << threads;
    EXPECT_EQ(r.rows.first_missing_line, first_bad_line) << threads;
    EXPECT_EQ(r.rows.first_missing_column, first_bad_column) << threads;
    EXPECT_EQ(r.cell(kRows, 2), float(kRows % 97) + 0.2f);
    if (threads == 1) {
      first = r.src;
      continue;
    }
    ASSERT_EQ(r.src.size(), first.size());
    EXPECT_EQ(std::memcmp(r.src.data(), first.data(), first.size() * sizeof(float)), 0) << threads;
  }
  omp_set_num_threads(saved);
}

TEST(RecordReader, RecordsOfAnyLengthAcrossBufferEnds) {
  TempDir dir;
  // Lengths chosen so records straddle the reader's refills, one of them
  // longer than a whole refill; CRLF and a last record without line end.
  std::vector<std::string> records;
  std::string text;
  const size_t B = RecordReader::kBufferSize;
  const size_t lengths[] = {0, 5, B - 6, 3, 2 * B + B / 3, 7, B, 11, 0, 9};
  for (size_t n = 0; n < std::size(lengths); ++n) {
    std::string r(lengths[n], static_cast<char>('a' + n));
    if (!r.empty()) r.back() = static_cast<char>('A' + n);
    records.push_back(r);
    text += r + (n % 2 ? "\r\n" : "\n");
  }
  text.resize(text.size() - 2);  // the last record ends without a line end
  write_file("long.txt", text);

  RecordReader reader;
  ASSERT_TRUE(reader.open("long.txt"));
  std::string_view rec;
  int64_t offset = 0;
  std::vector<int64_t> offsets;
  for (size_t n = 0; n < records.size(); ++n) {
    ASSERT_TRUE(reader.next(rec)) << n;
    ASSERT_EQ(rec, records[n]) << n;
    EXPECT_EQ(reader.line(), static_cast<int64_t>(n + 1));
    EXPECT_EQ(reader.offset(), offset);
    offsets.push_back(offset);
    offset += static_cast<int64_t>(lengths[n]) + (n % 2 ? 2 : 1);
  }
  EXPECT_FALSE(reader.next(rec));
  // Back to a record found earlier.
  ASSERT_TRUE(reader.seek(offsets[4], 5));
  ASSERT_TRUE(reader.next(rec));
  EXPECT_EQ(rec, records[4]);
  EXPECT_EQ(reader.line(), 5);

  // In blocks: every record of a block stays valid until the next call.
  ASSERT_TRUE(reader.seek(0, 1));
  std::vector<RecordReader::Record> block;
  size_t n = 0;
  while (reader.next_records(3, block)) {
    ASSERT_LE(block.size(), 3u);
    for (const RecordReader::Record& r : block) {
      ASSERT_LT(n, records.size());
      EXPECT_EQ(r.text, records[n]) << n;
      EXPECT_EQ(r.line, static_cast<int64_t>(n + 1));
      EXPECT_EQ(r.offset, offsets[n]);
      EXPECT_EQ(r.line_ended, n + 1 < records.size()) << n;
      ++n;
    }
  }
  EXPECT_EQ(n, records.size());

  EXPECT_FALSE(RecordReader().open("."));
  EXPECT_FALSE(RecordReader().open("missing.txt"));
}

// Runs of records of no or one character, so that line ends lie wherever the
// unread bytes are cut into parts for the threads, between longer records
// that straddle the buffer's refills; the last record has no line end. Read
// in blocks of a few records (one part), of tens of thousands (more than a
// part holds of the longer records, fewer than it holds of the short ones)
// and of more than the buffer holds: every block holds the next records,
// with their lines and offsets, for any number of threads.
TEST(RecordReader, BlocksOfShortRecordsWithAnyNumberOfThreads) {
  TempDir dir;
  std::vector<int64_t> offsets;
  std::vector<uint16_t> lengths;
  std::string file;
  std::mt19937 gen(5);
  const auto add = [&](size_t n) {
    offsets.push_back(static_cast<int64_t>(file.size()));
    lengths.push_back(static_cast<uint16_t>(n));
    for (size_t k = 0; k < n; ++k) file += static_cast<char>('a' + gen() % 26);
    file += gen() % 3 == 0 ? "\r\n" : "\n";
  };
  const size_t B = RecordReader::kBufferSize;
  while (file.size() < B / 2) add(gen() % 2);
  while (file.size() < 2 * B) add(gen() % 300);
  while (file.size() < 5 * B / 2) add(gen() % 2);
  add(17);
  file.resize(file.size() - (file.back() == '\n' && file[file.size() - 2] == '\r' ? 2 : 1));
  write_file("short.txt", file);

  const int saved = omp_get_max_threads();
  for (const int threads : {1, 3, 8})
    for (const size_t max : {size_t{7}, size_t{30000}, size_t{1} << 22}) {
      omp_set_num_threads(threads);
      RecordReader reader;
      ASSERT_TRUE(reader.open("short.txt"));
      std::vector<RecordReader::Record> block;
      size_t n = 0;
      while (reader.next_records(max, block)) {
        ASSERT_LE(block.size(), max);
        for (const RecordReader::Record& r : block) {
          ASSERT_LT(n, offsets.size());
          ASSERT_EQ(r.text, std::string_view(file).substr(size_t(offsets[n]), lengths[n]))
              << threads << " threads, blocks of " << max << ", record " << n;
          ASSERT_EQ(r.line, static_cast<int64_t>(n + 1));
          ASSERT_EQ(r.offset, offsets[n]);
          ++n;
        }
      }
      EXPECT_EQ(n, offsets.size()) << threads << " threads, blocks of " << max;
    }
  omp_set_num_threads(saved);
}

// The depth pass reads its records in blocks of 16384: where the window
// starts, a disorder and an unusable depth beyond the first block, after a
// blank record, are found on the lines they lie on, for any number of
// threads.
TEST(ScanFile, DepthPassFindsWhatLiesBeyondItsFirstBlock) {
  TempDir dir;
  constexpr int kRecords = 20000;
  constexpr int kBlank = 16500;  // a blank line follows this record
  // Record k has depth 1000 + k / 100 m and its number modulo 1000 in its
  // first cell; it lies on line k + 2, or k + 3 after the blank line.
  const auto text = [&](int changed, const char* depth) {
    std::string t = kHeaders;
    for (int k = 1; k <= kRecords; ++k) {
      char line[64];
      if (k == changed)
        std::snprintf(line, sizeof line, "%s,%d,2,3\n", depth, k % 1000);
      else
        std::snprintf(line, sizeof line, "%.2f,%d,2,3\n", 1000.0 + k / 100.0, k % 1000);
      t += line;
      if (k == kBlank) t += "\n";
    }
    return t;
  };
  write_file("plain.wai", text(0, ""));
  write_file("torn.wai", text(18000, "1179.90"));
  write_file("cut.wai", text(19000, "x"));

  const int saved = omp_get_max_threads();
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    // The window starts at record 17000 (1170.00 m).
    const Loaded start = load("plain.wai", 1169.995f, 2000.0f);
    ASSERT_FALSE(start.stop);
    EXPECT_EQ(start.window.NDEPTH, kRecords - 17000 + 1);
    EXPECT_EQ(start.window.first_position, 17000);
    EXPECT_EQ(start.window.first_line, 17000 + 3);
    EXPECT_EQ(start.cell(1, 1), 0.0f);  // record 17000
    EXPECT_EQ(start.cell(2, 1), 1.0f);

    const Loaded torn = load("torn.wai", 0.0f, 2000.0f);
    ASSERT_TRUE(torn.stop);
    EXPECT_EQ(torn.stop->lines,
              (std::vector<std::string>{"", " **** Depths must increase inside the depth window "
                                            "in torn.wai (line 18003)"}));

    const Loaded cut = load("cut.wai", 0.0f, 2000.0f);
    ASSERT_FALSE(cut.stop);
    EXPECT_EQ(cut.window.unusable_depth_line, 19000 + 3);
    EXPECT_EQ(cut.window.NDEPTH, 18999);
    EXPECT_EQ(cut.warnings, " **** Warning: cannot read the depth in cut.wai (line 19003); the "
                            "depth pass ends there\n");
  }
  omp_set_num_threads(saved);
}

}  // namespace
}  // namespace corvanta
