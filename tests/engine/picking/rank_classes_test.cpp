/*
 * Checks how events are ranked inside core-angle or length classes and given class codes.
 * percentage_codes calls RANK_CLASSES directly on events already in ranked order and reads back
 * only the code column, so the rounding of the percentage cut-offs is tested on its own. rank runs
 * rank_event_classes on picks-list text in a temporary folder and collects the nine-column rows,
 * the row and unclassed counts, the error code and the run listing. The cases cover order by
 * absolute amplitude, codes from percentages and from continuity or roughness with aperture,
 * breakout length classes, classes following each other, and the two error codes.
 */
#include "engine/picking/rank_classes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "engine/picking/picks_list.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

// Row stride of the destination; for sinusoids the columns are depth, azimuth, dip, code, absolute
// amplitude, the sixth picks field, continuity, aperture in metres and roughness, as the first
// ranking test shows.
constexpr int32_t kCols = 9;

// Only class 1 is set: core angles camin..camax, cut-offs strong and interm, and codes 1, 2 and 4
// for strong rows, intermediate rows and the rest.
ClassTables one_class(float camin, float camax, float strong, float interm) {
  ClassTables t;
  t.CAMIN[0] = camin;
  t.CAMAX[0] = camax;
  t.STRONG_CO[0] = strong;
  t.INTERM_CO[0] = interm;
  t.KCLASS[0][0] = 1;
  t.KCLASS[1][0] = 2;
  t.KCLASS[2][0] = 4;
  return t;
}

// Codes RANK_CLASSES gives n events already in ranked order.
std::vector<float> percentage_codes(int32_t n, float strong, float interm) {
  ClassArrays a;
  // Every attribute of event i is set to i; only the code column is read back.
  for (int32_t i = 0; i < n; ++i)
    for (auto* v : {&a.depth, &a.azimuth, &a.dip, &a.amp, &a.sdev, &a.cont, &a.aperture_mm, &a.rough})
      v->push_back(float(i));
  std::vector<int32_t> index(static_cast<size_t>(n));
  // The ranked order is the identity, given as one-based positions 1..n.
  std::iota(index.begin(), index.end(), 1);
  // Filled with -1 so that a row left without a code would show.
  std::vector<float> dest(size_t(n) * kCols, -1.0f);
  RANK_CLASSES(1, n, index, one_class(0, 90, strong, interm), dest, kCols, 0, n, a);
  std::vector<float> codes;
  for (int32_t i = 0; i < n; ++i) codes.push_back(dest[size_t(i) * kCols + 3]);
  return codes;
}

// For example n = 5, m1 = 1 and m2 = 2 give {1, 2, 4, 4, 4}; an m2 at or below m1 gives no code 2.
std::vector<float> expected_codes(int32_t n, int32_t m1, int32_t m2) {
  std::vector<float> c;
  for (int32_t i = 1; i <= n; ++i) c.push_back(i <= m1 ? 1.0f : i <= m2 ? 2.0f : 4.0f);
  return c;
}

TEST(RankClasses, PercentCutOffsRoundHalvesAwayFromZero) {
  // m1 = 10 % and m2 = 30 % of n; n = 5, 15, 25, 35 and 45 land on halves.
  struct Case {
    int32_t n, m1, m2;
  };
  // For n = 25, 10 % is 2.5, rounded to 3, and 30 % is 7.5, rounded to 8; n = 2 gives 0.2 and 0.6,
  // so no strong row and one intermediate row.
  const Case cases[] = {{1, 0, 0},  {2, 0, 1},  {3, 0, 1},   {4, 0, 1},  {5, 1, 2},
                        {8, 1, 2},  {9, 1, 3},  {12, 1, 4},  {15, 2, 5}, {25, 3, 8},
                        {35, 4, 11}, {45, 5, 14}, {100, 10, 30}};
  for (const auto& c : cases)
    EXPECT_EQ(percentage_codes(c.n, 10.0f, 30.0f), expected_codes(c.n, c.m1, c.m2)) << c.n;
}

TEST(RankClasses, CutOffsOutOfOrderOrRangeStayWithinTheClass) {
  // m1 = 3 > m2 = 1: rows 2 and 3 end with the third code.
  EXPECT_EQ(percentage_codes(5, 60.0f, 20.0f), (std::vector<float>{1, 4, 4, 4, 4}));
  // 150 % and 300 % of 4 rows exceed the row count, yet no code is written past the four rows, and
  // all of them are strong.
  EXPECT_EQ(percentage_codes(4, 150.0f, 300.0f), (std::vector<float>{1, 1, 1, 1}));
  // -50 % of 4 gives m1 = -2, so there are no strong rows; 50 % gives m2 = 2.
  EXPECT_EQ(percentage_codes(4, -50.0f, 50.0f), (std::vector<float>{2, 2, 4, 4}));
}

struct Ranked {
  std::vector<float> dest;
  int32_t rows = 0, unclassed = 0, IERR = 0;
  std::vector<std::string> listing;
};

// The engine state and listing live in an inner block, so the listing is out of scope before it is
// read back; destination cells that are never written keep -7.
Ranked rank(const std::vector<std::string>& list, bool breakout, int32_t nClass,
            const ClassTables& classes, float THICK, int32_t max_rows) {
  testing::TempDir dir;
  Ranked r;
  {
    RunListing out;
    out.open("CORVANTA17.OUT");
    EngineState S(out);
    r.dest.assign(size_t(max_rows) * kCols, -7.0f);
    rank_event_classes(S, list, breakout, nClass, classes, THICK, r.dest, kCols, max_rows, r.rows,
                       r.unclassed, r.IERR);
  }
  r.listing = testing::read_lines("CORVANTA17.OUT");
  return r;
}

// Azimuth is fixed at 90 and the sixth field at 0.5, so those columns come back as 90 and 0.5.
std::string sinusoid(float depth, float dip, float ap_mm, float amp, float cont, float rough = 0) {
  return picks_list_sinusoid_row({depth, 90.0f, dip, ap_mm, amp, 0.5f, cont, rough});
}

TEST(RankClasses, StrongestFirstTiesInListOrderAndValuesFromTheText) {
  // Equal |amplitude| keeps list order, whatever the sign.
  const std::vector<std::string> list = {
      sinusoid(1000.12346f, 45.0f, 2.5f, 3.0f, 80), sinusoid(1001.0f, 40.0f, 2.5f, -7.0f, 80),
      sinusoid(1002.0f, 30.0f, 2.5f, 7.0f, 80), sinusoid(1003.0f, 9.99f, 2.5f, 99.0f, 80),
      sinusoid(1004.0f, 10.0f, 2.5f, 5.0f, 80)};
  // Core angles 20..80: dips 10..70, both ends included; the dip 9.99 is in no class.
  const Ranked r = rank(list, false, 1, one_class(20.0f, 80.0f, 10.0f, 30.0f), 0.0f, 10);
  ASSERT_EQ(r.IERR, 0);
  ASSERT_EQ(r.rows, 4);
  EXPECT_EQ(r.unclassed, 1);
  const std::vector<float> depths = {r.dest[0], r.dest[9], r.dest[18], r.dest[27]};
  // The order is by absolute amplitude, 7, 7, 5 and then 3, and the first depth comes back as
  // written in the list text rather than as the float passed in.
  EXPECT_EQ(depths, (std::vector<float>{1001.0f, 1002.0f, 1004.0f, 1000.1235f}));
  // Row 1 in full: amplitude absolute, aperture back in metres.
  const std::vector<float> row1(r.dest.begin(), r.dest.begin() + 9);
  // With 10 % and 30 % of four rows, NINT(0.4) = 0 rows are strong and NINT(1.2) = 1 is
  // intermediate, so row 1 gets code 2.
  EXPECT_EQ(row1, (std::vector<float>{1001.0f, 90.0f, 40.0f, 2.0f, 7.0f, 0.5f, 80.0f,
                                      2.5f / 1000.0f, 0.0f}));
  EXPECT_EQ(r.dest[36], -7.0f);  // nothing beyond the class's rows
}

TEST(RankClasses, ThicknessCodesFromContinuityOrRoughnessAndAperture) {
  struct Case {
    float THICK, strong, interm, cont, rough, ap_mm, code;
  };
  // With THICK > 0, a row that reaches the strong continuity cut-off gets 1 if its aperture in mm
  // reaches |THICK| and 2 if it does not; otherwise it gets 3 from the intermediate cut-off up and
  // 4 below it. A negative THICK puts roughness in place of continuity, and these codes run 1 to 4
  // rather than coming from the class table.
  const Case cases[] = {
      {2.0f, 60.9f, 30.2f, 60.0f, 0, 2.5f, 1},    // cut-offs used as 60 and 30
      {2.0f, 60.9f, 30.2f, 60.0f, 0, 1.5f, 2},    // aperture below |THICK|
      {2.0f, 60.9f, 30.2f, 59.99f, 0, 9.0f, 3},
      {2.0f, 60.9f, 30.2f, 30.0f, 0, 9.0f, 3},
      {2.0f, 60.9f, 30.2f, 29.9f, 0, 9.0f, 4},
      {2.0f, 10.5f, 30.0f, 20.0f, 0, 5.0f, 1},    // reaching the strong cut-off wins
      {-2.0f, 60.9f, 30.2f, 0.0f, 70.0f, 1.9f, 2},  // roughness
      {-2.0f, 60.9f, 30.2f, 99.0f, 10.0f, 9.0f, 4},
      {-1.0f, 60.9f, 30.2f, 99.0f, 0.0f, 9.0f, 4},  // -1 codes by roughness too
  };
  for (const auto& c : cases) {
    const Ranked r = rank({sinusoid(1000, 45, c.ap_mm, 5, c.cont, c.rough)}, false, 1,
                          one_class(0, 90, c.strong, c.interm), c.THICK, 1);
    ASSERT_EQ(r.rows, 1);
    EXPECT_EQ(r.dest[3], c.code) << c.THICK << " " << c.cont << " " << c.rough << " " << c.ap_mm;
  }
}

TEST(RankClasses, BreakoutsRankByLengthClassWithPercentCodes) {
  const std::vector<std::string> list = {
      picks_list_breakout_row({1000.0f, 45.0f, 0, 1.5f, 10.0f, -3.0f}),
      picks_list_breakout_row({1001.0f, 90.0f, 0, 0.5f, 10.0f, 9.0f}),  // shorter than the class
      picks_list_breakout_row({1002.0f, 135.0f, 0, 2.0f, 10.0f, 4.0f})};
  // THICK does not apply to breakouts.
  const Ranked r = rank(list, true, 1, one_class(1.0f, 2.0f, 50.0f, 50.0f), 5.0f, 4);
  // The 1..2 m length class takes lengths 1.5 and 2.0 and drops 0.5. Amplitude 4 ranks before -3,
  // and 50 % of 2 rounds to 1 for both cut-offs, so row 1 gets code 1 and row 2 gets code 4.
  ASSERT_EQ(r.rows, 2);
  EXPECT_EQ(r.unclassed, 1);
  const std::vector<float> row1(r.dest.begin(), r.dest.begin() + 9);
  EXPECT_EQ(row1, (std::vector<float>{1002.0f, 135.0f, 0.0f, 1.0f, 4.0f, 2.0f, 10.0f, 0.0f, 0.0f}));
  EXPECT_EQ(r.dest[9 + 4], 3.0f);
  EXPECT_EQ(r.dest[9 + 3], 4.0f);
}

TEST(RankClasses, ClassesFollowEachOtherAndStopAtTheLastRow) {
  ClassTables two = one_class(0.0f, 45.0f, 0, 0);  // dips 45..90
  two.CAMIN[1] = 45.0f;                             // dips 0..45
  two.CAMAX[1] = 90.0f;
  // A third code for class 2 that cannot be mistaken for class 1's 4.
  two.KCLASS[2][1] = 7;
  const std::vector<std::string> list = {sinusoid(1000, 60, 1, 2, 80), sinusoid(1001, 10, 1, 3, 80),
                                         sinusoid(1002, 70, 1, 4, 80)};
  const Ranked r = rank(list, false, 2, two, 0.0f, 3);
  ASSERT_EQ(r.IERR, 0);
  ASSERT_EQ(r.rows, 3);
  // Class 1 fills rows 1 and 2 by amplitude, 1002 before 1000, and then class 2's single event
  // 1001 takes row 3 with that class's third code.
  EXPECT_EQ((std::vector<float>{r.dest[0], r.dest[9], r.dest[18]}),
            (std::vector<float>{1002, 1000, 1001}));
  EXPECT_EQ(r.dest[18 + 3], 7.0f);

  const Ranked full = rank(list, false, 2, two, 0.0f, 2);
  // With only two rows, class 1 fills the destination and class 2's event has no room; the two
  // rows already written stay counted.
  EXPECT_EQ(full.IERR, 45);
  EXPECT_EQ(full.rows, 2);
  EXPECT_EQ(full.listing.back(), " **** IERR=45 ****");
}

TEST(RankClasses, RowThatDoesNotReadBackIsAnError) {
  const Ranked r = rank({sinusoid(1000, 45, 1, 2, 80), sinusoid(123456.0f, 45, 1, 2, 80)}, false, 1,
                        one_class(0, 90, 10, 30), 0.0f, 5);
  // The second depth does not come back from the list text as written, so the ranking stops with
  // IERR 46 and counts no rows, not even the valid first one.
  EXPECT_EQ(r.IERR, 46);
  EXPECT_EQ(r.rows, 0);
  EXPECT_EQ(r.listing.back(), " **** IERR=46 ****");
}

}  // namespace
}  // namespace corvanta
