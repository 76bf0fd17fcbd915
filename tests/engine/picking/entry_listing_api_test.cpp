// The run listing's opening lines, as every call writes them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/engine/engine_caller.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {
namespace {

// Parses the number that follows `label` on a line; NaN when absent.
double value_after(const std::string& line, const std::string& label) {
  // strtod reads from just past the label. If no number follows, it gives 0, not NaN; NaN comes
  // only when the label itself is missing.
  const size_t p = line.find(label);
  if (p == std::string::npos) return NAN;
  return std::strtod(line.c_str() + p + label.size(), nullptr);
}

TEST(EntryListing, RecordDumpClassesAndBanner) {
  TempDir dir;
  StandardRun run(3);
  run.params.nClass = 3;
  run.params.classes[2] = ScanClassEntry{20.0f, 45.5f, 12.0f, 33.0f, {7, 8, 9}};
  call_engine(run);
  const auto lines = listing_lines();
  ASSERT_GE(lines.size(), 60u);
  // Each line is the record's value as StandardRun sets it, in the order the listing dumps them.
  // The class lines start at index 30.
  const std::vector<std::string> head = {
      "DUMMY",
      " iSrcNbData=401  iSrcNbCol=360",
      " iDestNbData=0  iDestNbCol=0",
      " iSrcNbAllocData=801  iSrcNbAllocCol=360",
      " iDestNbAllocData=401  iDestNbAllocCol=256",
      " iSrcDataOffset=200  iSrcColOffset=0",
      " iDestDataOffset=0  iDestColOffset=0",
      " fNullValue=-999.0",
      " fTopDepth=1000.0  fBotDepth=1001.0",
      " fSmpRate=0.0025",
      " fAzRange=360.0",
      " iSeq=3",
      " iB=0",
      " fWinB=1.0",
      " fDiam=0.2",
      " iTruncType=0",
      " fTruncVal=1.0",
      " iPkpik=-1",
      " fCaMin=0.0",
      " fCaMax=0.0",
      " fCaInc=0.0",
      " iInd=0",
      " iTyp=1",
      " fWHead=0.0",
      " fWShld=2.0",
      " fAmpMin=0.0",
      " fDct=0.0",
      " fDen=0.0",
      " iRoi=0",
      " nClass=3",
      " L=1  CAMIN(L)=10.0",
      "          CAMAX(L)=90.0",
      "          STRONG_CO(L)=10.0",
      "          INTERM_CO(L)=30.0",
      " K=1 KCLASS(L,K)=1",
      " K=2 KCLASS(L,K)=2",
      " K=3 KCLASS(L,K)=4",
  };
  // The message gives a 1-based line number.
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << "line " << i + 1;
  // Class 3 is the last of 21 class lines.
  EXPECT_EQ(lines[30 + 14], " L=3  CAMIN(L)=20.0");
  EXPECT_EQ(lines[30 + 15], "          CAMAX(L)=45.5");
  // Each class takes seven lines: four values and three codes. So class 3 starts 14 lines after
  // index 30, its last code sits at 30 + 20, and the three classes fill indices 30 to 50.
  EXPECT_EQ(lines[30 + 20], " K=3 KCLASS(L,K)=9");
  const std::vector<std::string> banner = {
      "  ", "  ", " *************** CORVANTA100 ***************", "", "  ",
      "  ", " Filter scan only:", " ----------------", " iPickFileLen=9"};
  // The banner starts at index 51, right after the last class line.
  for (size_t i = 0; i < banner.size(); ++i) EXPECT_EQ(lines[51 + i], banner[i]) << i;
}

TEST(EntryListing, NoClassLinesWithoutClassesAndEmptyFirstLine) {
  TempDir dir;
  StandardRun run(4);
  run.params.nClass = 0;
  run.params.iWorkDirLen = 0;
  call_engine(run);
  const auto lines = listing_lines();
  ASSERT_GT(lines.size(), 31u);
  // With iWorkDirLen 0, the first line is empty instead of DUMMY.
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[29], " nClass=0");
  // With no class lines, the banner starts right after nClass. Its title is two lines further on.
  EXPECT_EQ(lines[30], "  ");  // the banner follows at once
  EXPECT_EQ(lines[32], " *************** CORVANTA100 ***************");
}

TEST(EntryListing, TitlesOfEveryRunCode) {
  struct Case {
    int iseq;
    const char* title;
    const char* underline;
  };
  const Case cases[] = {
      {1, " Begin pre-processing ...", " --------------------"},
      {-1, " Begin pre-processing ...", " --------------------"},
      {2, " Event ranking only:", " ------------------"},
      {3, " Filter scan only:", " ----------------"},
      {7, " Filter scan only:", " ----------------"},
      {12, " Filter scan only:", " ----------------"},
  };
  // Codes -1, 7 and 12 share titles with 1 or 3. Every title has "  " above it and its dashes
  // below.
  for (const auto& c : cases) {
    TempDir dir;
    StandardRun run(c.iseq);
    call_engine(run);
    const auto lines = listing_lines();
    const int t = find_line(lines, c.title);
    ASSERT_GE(t, 0) << c.iseq;
    EXPECT_EQ(lines[size_t(t) + 1], c.underline) << c.iseq;
    EXPECT_EQ(lines[size_t(t) - 1], "  ") << c.iseq;
  }
}

TEST(EntryListing, PreprocessingBlockShowsTheEntrysValues) {
  TempDir dir;
  StandardRun run(-1);
  call_engine(run);
  const auto lines = listing_lines();
  const int r = find_line(lines, " Ready to call READ_SCAN");
  ASSERT_GE(r, 8);
  // The eight lines just before " Ready to call READ_SCAN" hold the values the entry passes on.
  const std::vector<std::string> block(lines.begin() + r - 8, lines.begin() + r);
  EXPECT_EQ(block[0], " NDEPTH=401  NTAILY=100  DY=0.0025");
  EXPECT_EQ(block[1], " NCOL=360  WC_DUMMY=-999.0  IB=4");
  EXPECT_EQ(block[2], " BDIAM=0.2  NTOTX=0  NTOTY=0");
  EXPECT_EQ(block[3], " ISEQ=-1  PKPIK=-1");
  EXPECT_EQ(block[4], " NBX=0  VMIN=0.0  ISSAVE=0");
  EXPECT_EQ(block[5], " TRUNCTYPE=0  TRUNCVAL=1.0");
  // One eighth of the circumference of a 0.2 m hole.
  EXPECT_NEAR(value_after(block[6], "WIN_B="), 0.3926991 * 0.2, 1e-7);
  // Only the tail of this line is matched exactly, since WIN_B's digits are checked as a number
  // above.
  EXPECT_NE(block[6].find("  AZRANGE=360.0  NBDATA=801"), std::string::npos);
  EXPECT_EQ(block[7], " NBCOL=360  IERR=0");
}

TEST(EntryListing, DecodeLinesOfUnscoringRuns) {
  {
    TempDir dir;
    StandardRun run(6);
    run.params.fSmpRate = 0.002f;
    run.params.fWHead = 33.0f;  // ignored by run code 6
    call_engine(run);
    const auto lines = listing_lines();
    int i = 0;
    while (i < int(lines.size()) && lines[size_t(i)].find("ANGS for unscoring filter=") == std::string::npos) ++i;
    ASSERT_LT(i, int(lines.size()));
    EXPECT_NEAR(value_after(lines[size_t(i)], "ANGS for unscoring filter="),
                90.0 + 2.0 * std::atan(0.02) * 180.0 / M_PI, 1e-4);
    EXPECT_NE(lines[size_t(i)].find(" (deg)"), std::string::npos);
    // The decode line comes right after iPickFileLen.
    EXPECT_EQ(lines[size_t(i) - 1], " iPickFileLen=9");
  }
  {
    TempDir dir;
    StandardRun run(7);
    run.params.fWHead = 30.0f;
    run.params.fWShld = 45.0f;
    run.params.fBoLenMax = 5.0f;
    run.params.fBoLenMin = 2.5f;
    call_engine(run);
    const auto lines = listing_lines();
    // ACTUAL_WH and ACTUAL_WS show fBoLenMax 5.0 and fBoLenMin 2.5. The angle, 45, matches fWShld.
    const int i = find_line(lines, " ITYP=6  ACTUAL_WH=5.0  ACTUAL_WS=2.5");
    ASSERT_GE(i, 0);
    EXPECT_EQ(lines[size_t(i) + 1], " ANGS for unscoring filter=45.0 (deg)");
  }
}

TEST(EntryListing, PicksFileNameEchoedOnlyAfterAFolder) {
  struct Case {
    int iseq;
    const char* name;
    bool echoed;
  };
  const Case cases[] = {
      {1, "PICKS.FIL", false},
      {1, "C:\\work\\PICKS.FIL", true},
      {1, "\\PICKS.FIL", false},    // backslash at position 1
      {-1, "a\\PICKS.FIL", false},  // ... at position 2
      {-1, "ab\\P", true},          // ... at position 3
      {1, "C:\\a\\b\\", true},      // the last backslash counts
      {3, "C:\\work\\PICKS.FIL", false},  // filter runs never echo it
  };
  // A name is echoed only when its last backslash is at position 3 or later, counted from 1.
  // Filter runs never echo it.
  for (const auto& c : cases) {
    TempDir dir;
    StandardRun run(c.iseq);
    set_record_text(run.params.szPickFile, run.params.iPickFileLen, c.name);
    call_engine(run);
    const auto lines = listing_lines();
    // The iPickFileLen line is found by the name's length, and the echo, when there is one, is the
    // line after it.
    const int i = find_line(lines, " iPickFileLen=" + std::to_string(std::string(c.name).size()));
    ASSERT_GE(i, 0) << c.name;
    EXPECT_EQ(lines[size_t(i) + 1] == std::string(" szPickFile=") + c.name, c.echoed) << c.name;
  }
}

}  // namespace
}  // namespace corvanta::testing
