// Failures the entry routine raises itself, what each leaves behind, and the
// rule that every call, failed or not, releases everything it took.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/corvanta17.h"
#include "tests/engine/engine_caller.h"
#include "tests/support/descriptors_left.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {
namespace {

namespace fs = std::filesystem;

// The record comes back unchanged but for iDestNbData and iDestNbCol.
void expect_record_untouched(const ScanRunParams& before, const ScanRunParams& after) {
  // The record is compared as raw bytes, so any padding in ScanRunParams counts too. Skipping
  // bytes 24 to 31 relies on iDestNbData and iDestNbCol sitting in exactly those eight bytes; if
  // the record's layout changes, these offsets must change with it.
  const auto* a = reinterpret_cast<const unsigned char*>(&before);
  const auto* b = reinterpret_cast<const unsigned char*>(&after);
  EXPECT_EQ(std::memcmp(a, b, 24), 0);
  EXPECT_EQ(std::memcmp(a + 32, b + 32, sizeof(ScanRunParams) - 32), 0);
}

// Counts the descriptors this process still holds on each fixed engine file name. Any count above
// zero means a call returned without closing that file.
void expect_no_engine_file_open() {
  EXPECT_EQ(open_descriptors_to("CORVANTA17.OUT"), 0);
  EXPECT_EQ(open_descriptors_to("TEMP.WAR"), 0);
  EXPECT_EQ(open_descriptors_to("PICKS.fil"), 0);
}

TEST(EntryFailures, UnknownRunCodesEndBeforeAnyFileIsMade) {
  // Each of 0, -2 and -100 must be refused with IERR 32. iDestNbData is preset to 77 so that a
  // reset to 0, which the range failures below do perform, would show up here.
  for (int iseq : {0, -2, -100}) {
    TempDir dir;
    StandardRun run(1);
    run.params.iSeq = iseq;
    run.params.iDestNbData = 77;
    const ScanRunParams before = run.params;
    call_engine(run);
    EXPECT_EQ(run.IERR, 32) << iseq;
    // The listing ends with three framed lines, read from the last back: the code, the run code's
    // value, then the message.
    const auto lines = listing_lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), " **** IERR=32 ****");
    EXPECT_EQ(lines[lines.size() - 2], " **** ISEQ =" + std::to_string(iseq));
    EXPECT_EQ(lines[lines.size() - 3], " **** Unknown run code ****");
    // Neither TEMP.WAR nor PICKS.fil may exist, so the run code has to be checked before either
    // file is made.
    EXPECT_FALSE(fs::exists("TEMP.WAR"));
    EXPECT_FALSE(fs::exists("PICKS.fil"));
    EXPECT_EQ(run.params.iDestNbData, 77);
    expect_record_untouched(before, run.params);
    expect_no_engine_file_open();
    EXPECT_TRUE(engine_arrays_released());
  }
}

TEST(EntryFailures, RecordsThatWouldReachPastTheirArrays) {
  struct Case {
    const char* what;
    int iseq;
    void (*spoil)(StandardRun&);
  };
  // Each case spoils one value of a standard record for its run code. For example, nClass 21 is
  // one more than the 20 classes the listing can show, and a zero fDiam or fAzRange leaves nothing
  // to scan over. Every case must end with IERR 30.
  const Case cases[] = {
      {"21 classes", 1, [](StandardRun& r) { r.params.nClass = 21; }},
      {"event rows of 8 values", 1, [](StandardRun& r) { r.set_dest(10, 8); }},
      {"more columns than allocated", 3, [](StandardRun& r) { r.params.iSrcNbCol = 400; }},
      {"no columns", 3, [](StandardRun& r) { r.params.iSrcNbAllocCol = 0; }},
      {"zero diameter", 6, [](StandardRun& r) { r.params.fDiam = 0.0f; }},
      {"no azimuth range", 3, [](StandardRun& r) { r.params.fAzRange = 0.0f; }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    StandardRun run(c.iseq);
    c.spoil(run);
    call_engine(run);
    EXPECT_EQ(run.IERR, 30) << c.what;
    const auto lines = listing_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " **** IERR=30 ****") << c.what;
    EXPECT_FALSE(fs::exists("TEMP.WAR")) << c.what;
    EXPECT_FALSE(fs::exists("PICKS.fil")) << c.what;
    // Unlike an unknown run code, these failures write 0 back into iDestNbData.
    EXPECT_EQ(run.params.iDestNbData, 0) << c.what;
  }
}

TEST(EntryFailures, TwentyOneClassesListOnlyTheTwenty) {
  TempDir dir;
  StandardRun run(1);
  run.params.nClass = 21;
  call_engine(run);
  const auto lines = listing_lines();
  // find_line gives the line's index, or -1 when the line is absent. Class 20 is still listed
  // while class 21 never is, even though the call fails.
  EXPECT_EQ(find_line(lines, " L=20  CAMIN(L)=0.0") >= 0, true);
  EXPECT_EQ(find_line(lines, " L=21  CAMIN(L)=0.0"), -1);
}

TEST(EntryFailures, PicksFileThatCannotBeOpened) {
  // Codes 1, -1 and 2 all open the picks file after TEMP.WAR. With only three descriptors left,
  // that open is the one that fails, so READ_SCAN is never reached.
  for (int iseq : {1, -1, 2}) {
    TempDir dir;
    StandardRun run(iseq);
    {
      DescriptorsLeft left(3);  // the lock, the listing and TEMP.WAR
      call_engine(run);
    }
    // These checks run after the inner scope has ended, so reading the listing and TEMP.WAR has
    // descriptors to use again.
    EXPECT_EQ(run.IERR, 24) << iseq;
    const auto lines = listing_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " **** Problem opening picks file ****");
    EXPECT_EQ(find_line(lines, " Ready to call READ_SCAN"), -1);
    const auto war = read_lines("TEMP.WAR");
    // TEMP.WAR still gets its two header lines, because it is written before the picks file is
    // tried.
    ASSERT_EQ(war.size(), 2u);
    EXPECT_EQ(war[0], "Depth,Azimuth,Dip,Aperture,Comment");
    EXPECT_EQ(war[1], "m,deg,deg,mm, ");
    expect_no_engine_file_open();
  }
}

// A ranking run (code 2) only reads PICKS.fil. A missing file gives 24, while a present file that
// is empty or holds an unusable first record gives 31.
TEST(EntryFailures, RankingOnlyNeedsAUsablePicksFile) {
  {
    TempDir dir;  // missing: not created
    StandardRun run(2);
    call_engine(run);
    EXPECT_EQ(run.IERR, 24);
    EXPECT_FALSE(fs::exists("PICKS.fil"));
  }
  {
    TempDir dir;  // empty
    write_file("PICKS.fil", "");
    StandardRun run(2);
    call_engine(run);
    EXPECT_EQ(run.IERR, 31);
    EXPECT_EQ(listing_lines().back(), " **** IERR=31 ****");
  }
  {
    TempDir dir;  // record 1 with a background option no picking run writes
    const unsigned char rec[] = {18, 0, 0, 0, '#', 'S', 'I', 'N', 'U', 'S', 'O', 'I', 'D', '#',
                                 7, 0, 0, 0, 0, 0, 0x80, 0x3f, 18, 0, 0, 0};
    // The string is built with an explicit length so that its zero bytes are kept.
    const std::string bytes(reinterpret_cast<const char*>(rec), sizeof rec);
    write_file("PICKS.fil", bytes);
    StandardRun run(2);
    call_engine(run);
    EXPECT_EQ(run.IERR, 31);
    EXPECT_EQ(read_file("PICKS.fil"), bytes);  // left as it was
    expect_no_engine_file_open();
  }
}

// A picks file is discarded only when a picking run writes its own header:
// one that fails before (here on its trial range) leaves an earlier run's
// file for ranking.
TEST(EntryFailures, PickingRunFailingBeforeItsPicksLeavesAnEarlierFile) {
  for (int iseq : {1, -1}) {
    TempDir dir;
    const std::string bytes = "picks that an earlier run left";
    write_file("PICKS.fil", bytes);
    StandardRun run(iseq);
    run.fill_noise(7);
    if (iseq == 1) {
      run.params.fCaMin = 60.0f;
      run.params.fCaMax = 50.0f;
    } else {
      run.params.fBoLenMin = 0.5f;
      run.params.fBoLenMax = 0.4f;
    }
    call_engine(run);
    // Both trial ranges are inverted, minimum above maximum, and each ends with IERR 4 before the
    // picking run writes its own header.
    EXPECT_EQ(run.IERR, 4) << iseq;
    EXPECT_EQ(read_file("PICKS.fil"), bytes) << iseq;
    expect_no_engine_file_open();
  }
}

TEST(EntryFailures, FolderFilesThatCannotBeOpenedGiveCodes) {
  {
    TempDir dir;
    StandardRun run(3);
    {
      // With one descriptor, only the lock opens: the listing cannot be made, so the failure shows
      // only as IERR 33.
      DescriptorsLeft left(1);  // the lock
      call_engine(run);
    }
    EXPECT_EQ(run.IERR, 33);
    EXPECT_FALSE(fs::exists("CORVANTA17.OUT"));
  }
  {
    TempDir dir;
    StandardRun run(1);
    {
      // With two descriptors, the listing opens and the next file a picking run needs fails with
      // 34. That code is listed, and no picks file is made.
      DescriptorsLeft left(2);  // the lock and the listing
      call_engine(run);
    }
    EXPECT_EQ(run.IERR, 34);
    EXPECT_EQ(listing_lines().back(), " **** IERR=34 ****");
    EXPECT_FALSE(fs::exists("PICKS.fil"));
    expect_no_engine_file_open();
  }
}

TEST(EntryFailures, SecondCallStartsCleanAfterAFailure) {
  TempDir dir;
  StandardRun bad(0);
  call_engine(bad);
  ASSERT_EQ(bad.IERR, 32);
  EXPECT_TRUE(engine_arrays_released());

  // These sizes come back as iSrcNbData 401 and iSrcNbCol 180 in the listing, and as 401 and 128
  // in the returned record.
  StandardRun good(3, 401, 180, 128);
  good.fill_noise(7);
  call_engine(good);
  EXPECT_EQ(good.IERR, 0);
  EXPECT_EQ(good.params.iDestNbData, 401);
  EXPECT_EQ(good.params.iDestNbCol, 128);
  const auto lines = listing_lines();
  EXPECT_EQ(find_line(lines, " **** Unknown run code ****"), -1);  // replaced, not appended
  // Index 1, the listing's second line, holds this call's sizes, so the listing was started again
  // from its top.
  EXPECT_EQ(find_line(lines, " iSrcNbData=401  iSrcNbCol=180"), 1);
  EXPECT_TRUE(engine_arrays_released());
  expect_no_engine_file_open();
}

}  // namespace
}  // namespace corvanta::testing
