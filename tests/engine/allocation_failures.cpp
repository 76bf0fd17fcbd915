// Memory running out inside the engine's parallel loops: every allocation
// made inside a parallel region of a whole engine call is refused in turn,
// the first, the second and so on until the call gets through without a
// refusal. Each refusal must end the run with the code of the stage it hit,
// its framed message in the listing, every file closed and every array
// released; or, where a stage can do without (the ranking's look-ahead),
// with the very result of a run without refusals. The process must never
// end. Grids of 2048 columns make the azimuth transforms take the work of
// long lines; the sinusoid run's grid is narrow, as its search takes work
// for each column.

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/conditioning/fht_core.h"
#include "tests/engine/engine_caller.h"
#include "tests/engine/picking/planted_events.h"
#include "tests/support/refused_allocation.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {
namespace {

// `cols` columns over a full turn, `rows` data rows of 2.5 mm between depth
// tails of (rows - 1) / 2 rows, the longest the rows allow.
StandardRun small_run(int32_t iseq, int32_t rows, int32_t cols, int32_t grid_cols, float noise) {
  StandardRun run(iseq, rows, cols, grid_cols);
  ScanRunParams& p = run.params;
  p.iSrcDataOffset = (rows - 1) / 2;
  p.iSrcNbAllocData = rows + 2 * p.iSrcDataOffset;
  run.src.assign(size_t(p.iSrcNbAllocData) * size_t(p.iSrcNbAllocCol), -999.0f);
  run.fill_noise(3, noise);
  p.nClass = 1;
  return run;
}

// 40 columns (a grid of 32 by 128), one trial plane.
StandardRun sinusoid_run() {
  StandardRun run = small_run(1, 49, 40, 32, 0.0f);
  // Half-height 6 rows of 2.5 mm on a 0.1 m radius: core angle 81.47 deg.
  plant_sinusoid(run, 6, 10, 25, 100.0f);
  run.params.iPkpik = 1;
  run.params.fCaMin = 81.5f;
  run.params.fCaMax = 81.5f;
  run.params.fCaInc = 1.0f;
  run.params.fDen = 100.0f;
  run.params.classes[0] = ScanClassEntry{0.0f, 90.0f, 10.0f, 30.0f, {1, 2, 4}};
  run.APPMAX = 0.005f;  // widths 1 and 3
  return run;
}

// 2048 columns (a grid of 2048 by 64), one trial length.
StandardRun breakout_run() {
  StandardRun run = small_run(-1, 25, 2048, 2048, 0.0f);
  plant_breakout(run, 400, 50, 5, 20, -100.0f);
  run.params.fBoLenMin = 0.05f;
  run.params.fBoLenMax = 0.05f;
  run.params.fBoLenInc = 0.025f;
  run.params.fAmpMin = 500.0f;
  run.params.fDen = 100.0f;
  run.params.classes[0].CAMIN = 0.0f;
  run.params.classes[0].CAMAX = 1.0f;
  return run;
}

StandardRun filter_run() { return small_run(3, 25, 2048, 2048, 2.0f); }

struct Kind {
  const char* what;
  StandardRun (*make)();
  // The codes of the stages that take work of their own in parallel loops
  // in this run: background removal and resampling have none of their own
  // (39, memory exhausted), the scan spectrum 18, the template spectrum 17,
  // the template response 19, the peak searches 60.
  std::set<int32_t> codes;
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.what; }

// The code of the listing's last framed message, or -1. (The scan
// preparation's time follows the messages of its stages.)
int32_t listed_code(const std::vector<std::string>& lines) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (const size_t at = line->find("IERR="); at != std::string::npos)
      return std::stoi(line->substr(at + 5));
  return -1;
}

const Kind kKinds[] = {
    {"sinusoid picking", sinusoid_run, {39, 18, 17, 19, 60}},
    {"breakout picking", breakout_run, {39, 18, 19, 60}},
    {"filter", filter_run, {39, 18}},
};

class AllocationFailures : public ::testing::TestWithParam<Kind> {};

TEST_P(AllocationFailures, EachRefusalInAParallelLoopEndsTheRunWithItsStageCode) {
  const Kind& kind = GetParam();
  const int threads = omp_get_max_threads();
  omp_set_num_threads(3);
  TempDir dir;
  StandardRun reference = kind.make();
  call_engine(reference);
  ASSERT_EQ(reference.IERR, 0);
  std::set<int32_t> seen;
  long n = 1;
  for (;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    StandardRun run = kind.make();
    arm_allocation_seam(n);
    call_engine(run);
    disarm_allocation_seam();
    if (!allocation_refused() || run.IERR == 0) {
      // Nothing refused, or refused where a stage can do without.
      EXPECT_EQ(run.IERR, 0);
      EXPECT_EQ(run.params.iDestNbData, reference.params.iDestNbData);
      EXPECT_EQ(run.dest, reference.dest);
      if (!allocation_refused()) break;
      continue;
    }
    seen.insert(run.IERR);
    EXPECT_EQ(kind.codes.count(run.IERR), 1u) << run.IERR;
    EXPECT_EQ(listed_code(listing_lines()), run.IERR);
    EXPECT_EQ(open_descriptors_to("CORVANTA17.OUT"), 0);
    EXPECT_EQ(open_descriptors_to("TEMP.WAR"), 0);
    EXPECT_EQ(open_descriptors_to("PICKS.fil"), 0);
    EXPECT_TRUE(engine_arrays_released());
    if (HasFailure()) break;
  }
  // Every stage was reached.
  EXPECT_EQ(seen, kind.codes) << n << " allocations";
  omp_set_num_threads(threads);
}

// The work a thread keeps for its transforms, refused when it would grow,
// must not pass afterwards for the size it had: the next line would be
// given the blocks it lost.
TEST(KeptTransformWork, RefusedGrowthLeavesNothingClaimed) {
  FhtLineWork work;
  bool refused = false;
  const FhtLineWork::Block* again = nullptr;
#pragma omp parallel num_threads(1)
  {
    work.blocks(16);
    arm_allocation_seam(1);
    try {
      work.blocks(64);
    } catch (const std::bad_alloc&) {
      refused = true;
    }
    disarm_allocation_seam();
    again = work.blocks(16);
  }
  EXPECT_TRUE(refused);
  EXPECT_NE(again, nullptr);
}

INSTANTIATE_TEST_SUITE_P(RunKinds, AllocationFailures, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           std::string name = info.param.what;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
}  // namespace corvanta::testing
