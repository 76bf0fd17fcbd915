/*
 * Checks the fixed-width text rows of the picks list and the rewriting of a breakout list file. A
 * sinusoid row has a depth field, two fixed-point angle fields and five exponent fields; a
 * breakout row has three exponent fields and ends in a comma. The tests also parse such rows back
 * into floats and check that a rewritten file keeps only the given rows under a new two-line
 * header.
 */
#include "engine/picking/picks_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

TEST(PicksList, SinusoidRowIsNinetyFourCharactersOfFixedFields) {
  // 28.125 is an exact binary tie at two decimals; it goes to the even digit.
  const std::string row =
      picks_list_sinusoid_row({1234.5675f, 28.125f, 45.3f, 12.5f, 3.25f, 1.1f, 75.0f, 0.0f});
  // The fields are 10 wide for depth with four decimals, 6 for each angle and 13 for each exponent
  // value with a mantissa below one; with the commas that gives 11 + 7 + 7 + 4 * 14 + 13 = 94.
  EXPECT_EQ(row,
            " 1234.5675, 28.12, 45.30, 0.125000E+02, 0.325000E+01, 0.110000E+01, 0.750000E+02,"
            " 0.000000E+00");
  EXPECT_EQ(row.size(), 94u);
  // A dip a hair below zero keeps its sign; a negative amplitude fills the sign place.
  EXPECT_EQ(picks_list_sinusoid_row({-12.5f, 360.0f, -0.00001f, 0.9999996f, -20.0f, 0, 0, 0}),
            "  -12.5000,360.00, -0.00, 0.100000E+01,-0.200000E+02, 0.000000E+00, 0.000000E+00,"
            " 0.000000E+00");
}

TEST(PicksList, BreakoutRowEndsWithAComma) {
  const std::string row = picks_list_breakout_row({1234.5675f, 28.125f, 0.0f, 1.5f, 10.0f, -3.25f});
  EXPECT_EQ(row, " 1234.5675, 28.12,  0.00, 0.150000E+01, 0.100000E+02,-0.325000E+01,");
  // The breakout row uses the same widths with three exponent fields, each followed by a comma: 11
  // + 7 + 7 + 3 * 14 = 67.
  EXPECT_EQ(row.size(), 67u);
}

TEST(PicksList, RowsReadBackAsTheirText) {
  std::array<float, 8> v{};
  ASSERT_TRUE(parse_picks_list_row(
      " 1234.5675, 28.12, 45.30, 0.125000E+02,-0.325000E+01, 0.110000E+01, 0.750000E+02,"
      " 0.000000E+00",
      v));
  EXPECT_EQ(v, (std::array<float, 8>{1234.5675f, 28.12f, 45.3f, 12.5f, -3.25f, 1.1f, 75.0f, 0.0f}));
  std::array<float, 6> b{};
  EXPECT_TRUE(parse_picks_list_row(" 1000.0000, 90.00,  0.00, 0.150000E+01, 0.100000E+02,"
                                   "-0.325000E+01,",
                                   b));
  EXPECT_EQ(b[5], -3.25f);
  // Asterisks of a value too large for its field, or a short row, do not read.
  EXPECT_FALSE(parse_picks_list_row("**********, 90.00,  0.00, 0.150000E+01, 0.100000E+02, 1.0,", b));
  EXPECT_FALSE(parse_picks_list_row(" 1000.0000, 90.00,  0.00,", b));
}

TEST(PicksList, BreakoutRewriteReplacesTheWholeList) {
  testing::TempDir dir;
  std::FILE* f = std::fopen("TEMP.WAR", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("Depth,Azimuth,Dip,Aperture,Comment\nm,deg,deg,mm, \n", f);
  for (int i = 0; i < 5; ++i) std::fputs(" 1000.0000, 90.00,  0.00, 0.1E+01, 0.1E+02, 0.1E+01,\n", f);
  const std::vector<std::array<float, 6>> rows = {{1000.5f, 90.0f, 0.0f, 1.5f, 10.0f, 3.25f},
                                                  {1000.5f, 270.0f, 0.0f, 1.5f, 10.0f, 3.25f}};
  // The rewrite discards the old header and the five old rows and writes each value in short form,
  // such as 1000.5 and 90.0, rather than in fixed fields.
  ASSERT_TRUE(rewrite_breakout_picks_list(f, rows));
  std::fclose(f);
  EXPECT_EQ(testing::read_lines("TEMP.WAR"),
            (std::vector<std::string>{" Depth,Azimuth,Tilt,Length,Opening,Type",
                                      " m,deg,deg,m,deg,Comment", " 1000.5,90.0,0.0,1.5,10.0,3.25",
                                      " 1000.5,270.0,0.0,1.5,10.0,3.25"}));
}

}  // namespace
}  // namespace corvanta
