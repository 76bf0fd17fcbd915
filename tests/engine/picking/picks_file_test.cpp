/*
 * Round-trips the picks file through its writer and readers: a header of kind and grid, then
 * candidate records, each framed by its byte length before and after. The tests check the exact
 * byte size of that layout. They also check that writing a new header drops all earlier records,
 * and that a read stopped by damaged framing reports failure yet keeps every whole record read
 * before the damage.
 */
#include "engine/picking/picks_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::TempDir;

// Builds a kind with IB and WIN_B set and exactly 10 bytes of ident copied with no terminator, so
// callers pass identifiers of at least 10 characters, such as "#SINUSOID#".
PicksKind kind(const char* ident, int32_t ib, float win) {
  PicksKind k{};
  std::memcpy(k.IDENT, ident, 10);
  k.IB = ib;
  k.WIN_B = win;
  return k;
}

TEST(PicksFile, RoundTripWithFraming) {
  TempDir dir;
  std::FILE* f = std::fopen("PICKS.fil", "w+b");
  ASSERT_NE(f, nullptr);
  // The grid read back is compared with memcmp, so each field must return with the same bits.
  const PicksGrid grid{-1, 1000.0f, 1001.0f, 0.002454369f, 0.0025f, 201, 601, 256};
  ASSERT_TRUE(write_picks_header(f, kind("#SINUSOID#", 2, 1.0f), grid));
  const std::vector<PickRecord> recs = {{45.0f, 3, 300, 1.5f, -20.0f, 80.0f, 11, 0.0f},
                                        {40.0f, 4, 310, 2.5f, -30.0f, 90.0f, 13, 0.5f}};
  ASSERT_TRUE(append_pick_records(f, recs));
  // 26 + 40 header bytes, then 40 bytes per record: length, 32 bytes, length.
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(std::ftell(f), 26 + 40 + 2 * 40);

  // The position is at end of file here, so the readers must locate the header and the records
  // themselves rather than continue from the current position.
  PicksKind k{};
  ASSERT_TRUE(read_picks_kind(f, k));
  EXPECT_EQ(std::memcmp(k.IDENT, "#SINUSOID#", 10), 0);
  EXPECT_EQ(k.IB, 2);
  EXPECT_EQ(k.WIN_B, 1.0f);
  PicksGrid g{};
  ASSERT_TRUE(read_picks_grid(f, g));
  EXPECT_EQ(std::memcmp(&g, &grid, sizeof g), 0);
  std::vector<PickRecord> back;
  ASSERT_TRUE(read_pick_records(f, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(std::memcmp(back.data(), recs.data(), sizeof(PickRecord) * 2), 0);
  std::fclose(f);
}

TEST(PicksFile, NewHeaderDiscardsEverythingBefore) {
  TempDir dir;
  std::FILE* f = std::fopen("PICKS.fil", "w+b");
  ASSERT_NE(f, nullptr);
  const PicksGrid grid{1, 0, 1, 0.01f, 0.01f, 1, 10, 64};
  ASSERT_TRUE(write_picks_header(f, kind("#BREAKOUT#", 4, 0.08f), grid));
  ASSERT_TRUE(append_pick_records(f, std::vector<PickRecord>(5, PickRecord{})));
  ASSERT_TRUE(write_picks_header(f, kind("#SINUSOID#", 2, 1.0f), grid));
  // back starts with three entries to show that the reader clears it instead of appending; the
  // second header left no records behind.
  std::vector<PickRecord> back(3);
  ASSERT_TRUE(read_pick_records(f, back));
  EXPECT_TRUE(back.empty());
  std::fclose(f);
}

TEST(PicksFile, DamagedFilesAreReported) {
  TempDir dir;
  std::FILE* f = std::fopen("PICKS.fil", "w+b");
  ASSERT_NE(f, nullptr);
  PicksKind k{};
  EXPECT_FALSE(read_picks_kind(f, k));  // empty
  std::fclose(f);

  // After one good record, each of these ends the reading: the good record
  // is kept and the damage reported.
  const PicksGrid grid{1, 0, 1, 0.01f, 0.01f, 1, 10, 64};
  const std::string damage[] = {
      std::string("\x20\0", 2),                              // a length cut short
      std::string("\x20\0\0\0abc", 7),                       // a record cut short
      std::string("\x01\0\x10\0", 4) + std::string(40, 'x'),  // a length past any record
      std::string("\x20\0\0\0", 4) + std::string(32, 'x') + std::string("\x21\0\0\0", 4),
      std::string("\x08\0\0\0", 4) + std::string(8, 'x') + std::string("\x08\0\0\0", 4),
  };
  for (const std::string& d : damage) {
    SCOPED_TRACE(d.size());
    f = std::fopen("PICKS.fil", "w+b");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(write_picks_header(f, kind("#SINUSOID#", 2, 1.0f), grid));
    ASSERT_TRUE(append_pick_records(f, std::vector<PickRecord>(1, PickRecord{7.0f, 3, 300, 0.0f, 1.0f, 100.0f, 5, 0.0f})));
    std::fseek(f, 0, SEEK_END);
    std::fwrite(d.data(), 1, d.size(), f);
    std::vector<PickRecord> back;
    EXPECT_FALSE(read_pick_records(f, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].TRIAL, 7.0f);
    std::fclose(f);
  }
}

}  // namespace
}  // namespace corvanta
