// The picking runs' trial loop as the driver sees it: trial values whose
// template does not fit the working grid are listed and skipped, and trial
// ranges that cannot be used end the run before any trial.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/engine_caller.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {
namespace {

// The standard image gives a grid of 801 rows on a transform of 1024, so a
// template may reach 512 rows from its origin.
TEST(TrialLoop, TemplatesTallerThanTheGridAreSkipped) {
  struct Case {
    int iseq;
    float mn, mx, inc;
    std::vector<std::string> skipped;
  };
  const std::vector<Case> cases = {
      // 0.1 m / tan(2.5 deg) is 916 rows of 2.5 mm; 2 degrees 1145 rows.
      {1, 1.9f, 2.5f, 0.5f,
       {" core angle =  2.50 (deg) skipped: template does not fit the grid",
        " core angle =  2.00 (deg) skipped: template does not fit the grid"}},
      // Boxes 1041 and 1121 rows high.
      {-1, 2.6f, 2.8f, 0.2f,
       {" breakout length = 2.80 (m) skipped: template does not fit the grid",
        " breakout length = 2.60 (m) skipped: template does not fit the grid"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    StandardRun run(c.iseq);
    run.fill_noise(11);
    if (c.iseq == 1) {
      run.params.fCaMin = c.mn;
      run.params.fCaMax = c.mx;
      run.params.fCaInc = c.inc;
    } else {
      run.params.fBoLenMin = c.mn;
      run.params.fBoLenMax = c.mx;
      run.params.fBoLenInc = c.inc;
    }
    call_engine(run);
    const auto lines = listing_lines();
    const int picking = find_line(lines, " Begin picking ...");
    ASSERT_GE(picking, 0);
    int at = picking;
    for (const std::string& s : c.skipped) {
      at = find_line(lines, s, at + 1);
      EXPECT_GT(at, picking) << s;
    }
    // No trial line: neither the response nor a search ran for them.
    for (const std::string& s : c.skipped)
      EXPECT_EQ(find_line(lines, s.substr(0, s.find(" skipped"))), -1);
    EXPECT_GE(find_line(lines, " Begin event ranking ...", picking), 0);
    EXPECT_TRUE(engine_arrays_released());
  }
}

TEST(TrialLoop, TooManyTrialValuesEndTheRunBeforePicking) {
  TempDir dir;
  StandardRun run(1);
  run.fill_noise(12);
  run.params.fCaMin = 1.0f;
  run.params.fCaMax = 90.0f;
  run.params.fCaInc = 0.0f;
  call_engine(run);
  EXPECT_EQ(run.IERR, 36);
  const auto lines = listing_lines();
  EXPECT_EQ(find_line(lines, " **** Too many trial values: 2293 (max 500) ****"),
            int(lines.size()) - 2);
  EXPECT_EQ(find_line(lines, " Begin picking ..."), -1);
  EXPECT_TRUE(engine_arrays_released());
}

}  // namespace
}  // namespace corvanta::testing
