// Scan preparation as a caller of the engine sees it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/corvanta17.h"
#include "tests/engine/engine_caller.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {
namespace {

// Returns the index of the first line that starts with the prefix, since rfind from position 0 can
// only match there. It returns -1 when no line matches, including for an empty listing.
int find_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return int(i);
  return -1;
}

// For each sequence code, the lines just before the READ_SCAN timing line must be the closing
// lines expected for that code. With 3 the listing stops at the spectrum step; with 1 and -1 it
// goes on to the picking preparation.
TEST(ReadScanApi, RunsGetPastTheScanPreparation) {
  struct Case {
    int iseq;
    std::vector<std::string> last_lines;  // the scan preparation's closing lines
  };
  const Case cases[] = {
      {3, {"  ", " Computing spectrum of scan ..."}},
      {1, {" Computing spectrum of scan ...", " Preparing scan for picking ...", " TV_SPECT finished ..."}},
      {-1, {" Computing spectrum of scan ...", " Preparing scan for picking ...", " TV_SPECT finished ..."}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    StandardRun run(c.iseq);
    run.fill_noise(31);
    call_engine(run);
    const auto lines = listing_lines();
    const int t = find_prefix(lines, " READ_SCAN time =");
    // The timing line's index must be at least the number of expected lines, so the slice that
    // ends at it stays inside the listing. A missing timing line gives -1 and stops the case here.
    ASSERT_GE(t, int(c.last_lines.size())) << c.iseq;
    const std::vector<std::string> before(lines.begin() + t - int(c.last_lines.size()), lines.begin() + t);
    EXPECT_EQ(before, c.last_lines) << c.iseq;
    // All three codes fix the same grid: 360 columns round to 256 and 801 rows to 1024. The two
    // 21-suffixed values are half of each plus one: 129 = 256/2 + 1 and 513 = 1024/2 + 1.
    EXPECT_EQ(MODULE_PARAMETERS_mp_NX, 256);
    EXPECT_EQ(MODULE_PARAMETERS_mp_NY, 801);
    EXPECT_EQ(MODULE_PARAMETERS_mp_LX, 256);
    EXPECT_EQ(MODULE_PARAMETERS_mp_LY, 1024);
    EXPECT_EQ(MODULE_PARAMETERS_mp_LX21, 129);
    EXPECT_EQ(MODULE_PARAMETERS_mp_LY21, 513);
    // Whatever the later stages did, the preparation did not fail.
    for (int code : {1, 2, 3, 5, 14, 18, 26, 40}) EXPECT_NE(run.IERR, code) << c.iseq;
    EXPECT_TRUE(engine_arrays_released());
  }
}

// The source buffer is rebuilt with alloc_rows rows, so the data row count and the allocated row
// count can disagree. That mismatch, or an empty data range, is what makes the preparation fail.
TEST(ReadScanApi, PreparationFailuresEndTheRun) {
  struct Case {
    const char* what;
    int rows;
    int alloc_rows;
    int IERR;
    const char* code_line;
  };
  const Case cases[] = {
      {"400 rows cannot have 200-row tails", 400, 800, 1, " **** IERR=1 ****"},
      {"no rows", 0, 400, 3, " *** IERR=3 ***"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    StandardRun run(3, c.rows);
    run.params.iSrcNbAllocData = c.alloc_rows;
    run.src.assign(size_t(c.alloc_rows) * size_t(run.params.iSrcNbAllocCol), -999.0f);
    run.fill_noise(32);
    call_engine(run);
    EXPECT_EQ(run.IERR, c.IERR) << c.what;
    const auto lines = listing_lines();
    ASSERT_GE(lines.size(), 2u);
    // The code line is second to last and the timing line is last, so nothing runs between the
    // failure and the end of the listing.
    EXPECT_EQ(lines[lines.size() - 2], c.code_line) << c.what;
    EXPECT_EQ(lines.back().rfind(" READ_SCAN time =", 0), 0u) << c.what;
    EXPECT_TRUE(engine_arrays_released()) << c.what;
  }
}

// Every data sample is the same value, 100, so once the background is removed all samples are
// zero. Both spreads are then 0, which leaves nothing to normalise by and gives IERR 26.
TEST(ReadScanApi, FlatImageCannotBeNormalised) {
  TempDir dir;
  StandardRun run(3);
  for (int32_t r = 1; r <= 401; ++r)
    for (int32_t c = 1; c <= 360; ++c) run.data(c, r) = 100.0f;
  call_engine(run);
  EXPECT_EQ(run.IERR, 26);
  const auto lines = listing_lines();
  EXPECT_NE(find_line(lines, " NPOS=401  SDP=0.0  NNEG=401  SDN=0.0"), -1);
  EXPECT_NE(find_line(lines, " READ_SCAN:  Error #26"), -1);
  // The background is gone from every data sample.
  for (int32_t r = 1; r <= 401; ++r)
    for (int32_t c = 1; c <= 360; ++c) ASSERT_EQ(run.data(c, r), 0.0f);
}

}  // namespace
}  // namespace corvanta::testing
