// Blanked intervals: the engine reads the file the driver named and counted,
// lists each interval and turns its depths into grid rows.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/corvanta17.h"
#include "tests/engine/engine_caller.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {
namespace {

// Points the engine at `name` with `count` intervals and room for them.
class Blanking {
 public:
  Blanking(const std::string& name, int32_t count, bool arrays = true)
      : upper_(size_t(count), -1), lower_(size_t(count), -1) {
    std::memset(MODULE_BLANKED_ZONES_mp_BXFILE, ' ', sizeof MODULE_BLANKED_ZONES_mp_BXFILE);
    std::memcpy(MODULE_BLANKED_ZONES_mp_BXFILE, name.data(), name.size());
    MODULE_BLANKED_ZONES_mp_NBLANKED = count;
    MODULE_BLANKED_ZONES_mp_JBLANKU = arrays ? upper_.data() : nullptr;
    MODULE_BLANKED_ZONES_mp_JBLANKL = arrays ? lower_.data() : nullptr;
  }
  ~Blanking() {
    MODULE_BLANKED_ZONES_mp_NBLANKED = 0;
    MODULE_BLANKED_ZONES_mp_JBLANKU = nullptr;
    MODULE_BLANKED_ZONES_mp_JBLANKL = nullptr;
  }
  const std::vector<int32_t>& upper() const { return upper_; }
  const std::vector<int32_t>& lower() const { return lower_; }

 private:
  std::vector<int32_t> upper_, lower_;
};

TEST(EntryBlanking, IntervalsBecomeGridRows) {
  TempDir dir;
  // A blank line before the headers is no header; blank lines between the
  // intervals are passed over.
  write_file("blank zones.txt",
             "\nDepth top, Depth bottom\nm, m\n1000.2, 1000.3\n \n\n1000.75 1000.5\n");
  Blanking blanking("blank zones.txt", 2);
  StandardRun run(3);
  run.fill_noise(3);
  call_engine(run);
  ASSERT_EQ(run.IERR, 0);
  const auto lines = listing_lines();
  const int n = find_line(lines, " NBLANKED=2");
  ASSERT_GE(n, 0);
  EXPECT_EQ(lines[size_t(n) + 1], " Blanked interval #1:  ZU=1000.2  ZL=1000.3 (m)");
  EXPECT_EQ(lines[size_t(n) + 2], " Blanked interval #2:  ZU=1000.75  ZL=1000.5 (m)");
  // Row = NINT((depth - 1000) / 0.0025) + 201, the first data row being 201;
  // an upside-down interval is kept as it is.
  EXPECT_EQ(blanking.upper(), (std::vector<int32_t>{281, 501}));
  EXPECT_EQ(blanking.lower(), (std::vector<int32_t>{321, 401}));
}

TEST(EntryBlanking, NoIntervalsNoFile) {
  TempDir dir;
  Blanking blanking("missing.txt", 0);
  StandardRun run(3);
  run.fill_noise(3);
  call_engine(run);
  EXPECT_EQ(run.IERR, 0);
  for (const auto& line : listing_lines()) EXPECT_EQ(line.find("NBLANKED"), std::string::npos);
}

TEST(EntryBlanking, UnusableBlankingEndsTheRun) {
  struct Case {
    const char* what;
    const char* text;  // null: no file
    int32_t count;
    bool arrays;
    const char* detail;
  };
  const Case cases[] = {
      {"missing file", nullptr, 1, true, " **** missing.txt: cannot be opened"},
      {"fewer intervals than counted", "h\nh\n1000.1 1000.2\n", 3, true,
       " **** missing.txt: 1 of 3 intervals read"},
      // A file changed after the driver counted it: each record is read on
      // its own, never completed from the next one.
      {"a depth that is no number", "h\nh\n1000.1 x\n", 1, true,
       " **** missing.txt: line 3: \"x\" is not a depth"},
      {"a pair over two records", "h\nh\n\n1000.1\n1000.2\n", 1, true,
       " **** missing.txt: line 4 holds 1 value, not two depths"},
      {"three depths", "h\nh\n1000.1,1000.2,1000.3\n", 1, true,
       " **** missing.txt: line 3 holds 3 values, not two depths"},
      {"headers only", "h\n", 1, true, " **** missing.txt: header records missing"},
      {"no arrays for the rows", "h\nh\n1000.1 1000.2\n", 1, false,
       " **** missing.txt: blanked-row arrays not allocated"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.text != nullptr) write_file("missing.txt", c.text);
    Blanking blanking("missing.txt", c.count, c.arrays);
    StandardRun run(1);
    run.fill_noise(3);
    call_engine(run);
    EXPECT_EQ(run.IERR, 35) << c.what;
    const auto lines = listing_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], " **** Problem reading blanking file ****") << c.what;
    EXPECT_EQ(lines[lines.size() - 2], c.detail) << c.what;
    EXPECT_EQ(lines.back(), " **** IERR=35 ****") << c.what;
    EXPECT_EQ(open_descriptors_to("missing.txt"), 0) << c.what;
    EXPECT_TRUE(engine_arrays_released()) << c.what;
  }
}

}  // namespace
}  // namespace corvanta::testing
