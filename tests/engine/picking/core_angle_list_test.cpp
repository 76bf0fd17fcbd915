#include "engine/picking/core_angle_list.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/modules/run_listing.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::read_lines;
using testing::TempDir;

// The standard grid: 256 columns over a 0.2 m hole, 2.5 mm rows, boxes of 7.
struct Grid {
  float bdiam = 0.2f;
  float dy = 0.0025f;
  float dx = 0.002454369f;
  int32_t nbx = 7;
};
// 180 columns on a 216 mm hole sampled every 2.54 mm.
constexpr Grid kNarrow{0.2159f, 0.00254f, 0.0052987f, 5};

struct Result {
  int32_t NCA = 1;
  int32_t IERR = 0;
  float CA_MIN = 0.0f;
  float CA_INC = 0.0f;
  std::array<float, kMaxTrialValues> list{};
  std::vector<std::string> lines;
};

Result trial_values(const Grid& g, int32_t iseq, float mn, float mx, float inc) {
  TempDir dir;
  Result r;
  {
    RunListing listing;
    EXPECT_TRUE(listing.open("CORVANTA17.OUT"));
    EngineState S(listing);
    S.DY = g.dy;
    S.DX = g.dx;
    r.CA_MIN = mn;
    r.CA_INC = inc;
    CORE_ANGLE_LIST(S, g.bdiam, r.NCA, r.list, g.nbx, iseq, r.CA_MIN, mx, r.CA_INC, r.IERR);
  }
  r.lines = read_lines("CORVANTA17.OUT");
  return r;
}

bool has_nca_line(const Result& r) {
  for (const auto& l : r.lines)
    if (l.rfind(" NCA=", 0) == 0) return true;
  return false;
}

// Expected lists: amplitudes in whole rows, r/tan(angle)/DY rounded, and the
// angles back from them, worked out in double precision; the listing shows
// two decimals, hence the tolerance.
TEST(CoreAngleList, TrialListsForATableOfRanges) {
  struct Case {
    Grid grid;
    int32_t iseq;
    float mn, mx, inc;
    std::vector<float> values;
    bool nca_line;
  };
  const std::vector<Case> cases = {
      {{}, 1, 10, 90, 5,
       {90.00f, 85.71f, 80.07f, 74.62f, 69.44f, 64.59f, 60.10f, 55.01f, 49.64f, 44.29f, 39.23f,
        34.14f, 29.05f, 23.96f, 19.03f, 14.04f},
       true},
      {{}, 1, 45, 90, 10, {90.00f, 80.07f, 69.44f, 59.04f, 48.81f}, true},
      // Every row from 90 down to 60 degrees.
      {{}, 1, 60, 90, 0,
       {90.00f, 88.57f, 87.14f, 85.71f, 84.29f, 82.87f, 81.47f, 80.07f, 78.69f, 77.32f, 75.96f,
        74.62f, 73.30f, 72.00f, 70.71f, 69.44f, 68.20f, 66.97f, 65.77f, 64.59f, 63.43f, 62.30f,
        61.19f, 60.10f},
       false},
      // Steep angles on a thin hole with coarse rows: one row per step.
      {{0.1f, 0.01f, 0.01f, 7}, 1, 10, 90, 5,
       {90.00f, 78.69f, 68.20f, 59.04f, 51.34f, 45.00f, 39.81f, 35.54f, 32.01f, 26.57f, 21.04f,
        16.39f, 11.31f},
       true},
      {kNarrow, 1, 20, 90, 10,
       {90.00f, 80.65f, 70.56f, 60.55f, 50.53f, 40.36f, 30.21f, 20.28f}, true},
      // Breakout lengths: the last may lie half an increment below the minimum.
      {{}, -1, 1.0f, 3.5f, 1.0f, {3.50f, 2.50f, 1.50f, 0.50f}, false},
      {{}, -1, 0.05f, 0.2f, 0.05f, {0.20f, 0.15f, 0.10f, 0.05f}, false},
      {{}, -1, 2.0f, 2.0f, 0.1f, {2.00f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.iseq << " range " << c.mn << ".." << c.mx
                                      << " by " << c.inc);
    const Result r = trial_values(c.grid, c.iseq, c.mn, c.mx, c.inc);
    EXPECT_EQ(r.IERR, 0);
    ASSERT_EQ(r.NCA, static_cast<int32_t>(c.values.size()));
    for (size_t k = 0; k < c.values.size(); ++k) EXPECT_NEAR(r.list[k], c.values[k], 0.01f) << k;
    for (size_t k = c.values.size(); k < r.list.size(); ++k) ASSERT_EQ(r.list[k], 0.0f) << k;
    EXPECT_EQ(has_nca_line(r), c.nca_line);
  }
}

TEST(CoreAngleList, NinetyDegreesIsExactWhenTheAmplitudeIsNoRow) {
  for (float inc : {0.0f, 1.0f}) {
    const Result r = trial_values({}, 1, 89.5f, 90.0f, inc);
    ASSERT_GE(r.NCA, 1);
    EXPECT_EQ(r.list[0], 90.0f);
  }
}

TEST(CoreAngleList, MinimaAreRaisedWithTheirNotes) {
  // Core angles below 1 degree: only the first angle, near the maximum.
  Result r = trial_values({}, 1, 0.5f, 0.8f, 1.0f);
  EXPECT_EQ(r.IERR, 0);
  EXPECT_EQ(r.CA_MIN, 1.0f);
  ASSERT_EQ(r.NCA, 1);
  EXPECT_NEAR(r.list[0], 0.80f, 0.01f);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"  ", " **** Minimum permitted core angle = 1 degree",
                                               " **** CA_MIN re-set to 1 degree", " NCA=1"}));

  // Breakout lengths below NBX * DX and an increment below DY.
  r = trial_values({}, -1, 0.001f, 0.02f, 0.001f);
  const float lmin = 7.0f * 0.002454369f;
  EXPECT_EQ(r.CA_MIN, lmin);
  EXPECT_EQ(r.CA_INC, 0.0025f);
  ASSERT_EQ(r.NCA, 2);  // n = round(0.00282 / 0.0025) = 1
  EXPECT_FLOAT_EQ(r.list[0], 0.02f);
  EXPECT_FLOAT_EQ(r.list[1], 0.0175f);
  ASSERT_EQ(r.lines.size(), 6u);
  EXPECT_EQ(r.lines[0], "  ");
  EXPECT_EQ(r.lines[1].rfind(" **** Minimum permitted breakout length = 0.0171", 0), 0u);
  EXPECT_EQ(r.lines[1].substr(r.lines[1].size() - 4), " (m)");
  EXPECT_EQ(r.lines[2].rfind(" **** CA_MIN re-set to 0.0171", 0), 0u);
  EXPECT_EQ(r.lines[3], "  ");
  EXPECT_EQ(r.lines[4],
            " **** Minimum permitted length difference between breakout functions = 0.0025 (m)");
  EXPECT_EQ(r.lines[5], " **** CA_INC re-set to 0.0025 (m), i.e. one pixel width");
}

TEST(CoreAngleList, MinimumAboveMaximumIsError4ForBothKinds) {
  for (int32_t iseq : {1, -1}) {
    const Result r = trial_values({}, iseq, 60.0f, 30.0f, 5.0f);
    EXPECT_EQ(r.IERR, 4);
    EXPECT_EQ(r.NCA, 1);
    EXPECT_EQ(r.list[0], 0.0f);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"  ", " *** Min core angle > max. core angle ***",
                                                 " *** IERR=4 ***"}));
  }
}

// Ranges that ask for more than the list holds, or for no usable angle, end
// the run with code 36 before anything is written to the list.
TEST(CoreAngleList, UnusableRangesAreCode36AndLeaveTheListAlone) {
  struct Case {
    Grid grid;
    int32_t iseq;
    float mn, mx, inc;
    std::string detail;
  };
  const std::vector<Case> cases = {
      // a2 = round(0.1 / tan 1 / 0.0025) = 2292 rows, so 2293 angles.
      {{}, 1, 1.0f, 90.0f, 0.0f, " **** Too many trial values: 2293 (max 500) ****"},
      // 4.9 m in steps of one 2.5 mm row: 1961 lengths.
      {{}, -1, 0.1f, 5.0f, 0.0f, " **** Too many trial values: 1961 (max 500) ****"},
      // Stepping by 0.02 degrees, one row at a time below 90: 658 angles.
      {kNarrow, 1, 1.0f, 90.0f, 0.02f, " **** Too many trial values: 658 (max 500) ****"},
      {{}, 1, -10.0f, -5.0f, 1.0f, " **** core-angle range has no angle above 0 ****"},
      {{}, 1, 0.0f, 0.0f, 0.0f, " **** core-angle range has no angle above 0 ****"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    const Result r = trial_values(c.grid, c.iseq, c.mn, c.mx, c.inc);
    EXPECT_EQ(r.IERR, 36);
    EXPECT_EQ(r.NCA, 1);
    for (float v : r.list) ASSERT_EQ(v, 0.0f);
    ASSERT_GE(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[r.lines.size() - 4], "  ");
    EXPECT_EQ(r.lines[r.lines.size() - 3], " **** Trial value range not usable ****");
    EXPECT_EQ(r.lines[r.lines.size() - 2], c.detail);
    EXPECT_EQ(r.lines.back(), " **** IERR=36 ****");
  }
}

TEST(CoreAngleList, BreakoutLengthsNotAboveZeroAreLeftOut) {
  // 1.00, 0.40 and -0.20 by the formula; the last would make an empty box.
  const Result r = trial_values({}, -1, 0.02f, 1.0f, 0.6f);
  EXPECT_EQ(r.IERR, 0);
  ASSERT_EQ(r.NCA, 2);
  EXPECT_FLOAT_EQ(r.list[0], 1.0f);
  EXPECT_FLOAT_EQ(r.list[1], 0.4f);
  EXPECT_EQ(r.list[2], 0.0f);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "  ", " **** Breakout lengths not above 0 m left out of the list: 1"}));
}

TEST(CoreAngleList, MaximumAbove90IsClampedTo90) {
  // Every row: without the clamp the list would start at -80 degrees.
  Result r = trial_values({}, 1, 80.0f, 100.0f, 0.0f);
  EXPECT_EQ(r.IERR, 0);
  const std::vector<float> rows = {90.00f, 88.57f, 87.14f, 85.71f, 84.29f, 82.87f, 81.47f, 80.07f};
  ASSERT_EQ(r.NCA, 8);
  for (size_t k = 0; k < rows.size(); ++k) EXPECT_NEAR(r.list[k], rows[k], 0.01f);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"  ", " **** Maximum permitted core angle = 90 degrees",
                                               " **** CA_MAX re-set to 90 degrees"}));
  // Stepping: the same list as from 90.
  r = trial_values({}, 1, 80.0f, 100.0f, 5.0f);
  ASSERT_EQ(r.NCA, 3);
  EXPECT_EQ(r.list[0], 90.0f);
  EXPECT_NEAR(r.list[1], 85.71f, 0.01f);
  EXPECT_NEAR(r.list[2], 80.07f, 0.01f);
}

}  // namespace
}  // namespace corvanta
