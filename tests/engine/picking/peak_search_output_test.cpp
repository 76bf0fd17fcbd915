// What both peak searches leave in the picks file: whole records, the same
// bytes whatever the number of threads, and a write failure reported.

#include <gtest/gtest.h>
#include <omp.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/picking/find_peaks.h"
#include "engine/picking/find_peaks_2009.h"
#include "tests/engine/picking/search_grid.h"

namespace corvanta {
namespace {

using testing::SearchGrid;

using SearchRun = std::function<int32_t(SearchGrid&)>;

// Runs the sinusoid search for dark events (PKPIK -1) at 63.43 degrees, with an apparent-thickness
// limit of 7 rows of 0.005, so every recorded width must be odd and at most 7.
int32_t sinusoid_search(SearchGrid& g) {
  std::vector<TracePixel> pixels;
  int32_t NPIX = 0, IERR = 0;
  // The trace starts at column 1 on the middle data row, e.g. row 160 for data rows 11..310.
  SINE_TRACE_PIXELS(g.S, 1, (g.S.JSS + g.S.JFF) / 2, 63.43f, 0.2f, 0.005f, g.LX, 0.005f, g.LX,
                    NPIX, pixels);
  FIND_PEAKS_2009(g.S, g.picks, 63.43f, -1, NPIX, pixels, 0.05f, 1.0e9f, g.NBDATA, g.LX, g.src,
                  1.0f, 7 * 0.005f, -2.0f, IERR);
  return IERR;
}

// Runs the breakout search for dark events; unlike the sinusoid search it takes no trace and no
// image.
int32_t breakout_search(SearchGrid& g) {
  int32_t IERR = 0;
  FIND_PEAKS(g.S, g.picks, 0.3f, -1, 0.05f, IERR);
  return IERR;
}

// The breakout flag picks the record checks that apply and skips the image-width case.
const struct {
  const char* what;
  SearchRun run;
  bool breakout;
} kSearches[] = {{"sinusoid", sinusoid_search, false}, {"breakout", breakout_search, true}};

// A noisy response and image: hundreds of candidates over several widths.
void fill_noise(SearchGrid& g, uint32_t seed) {
  // A fixed seed gives every thread count the same response and image, so any byte difference
  // comes from the search itself.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int32_t c = 1; c <= g.LX; ++c)
    for (int32_t r = g.S.JSS; r <= g.S.JFF; ++r) g.R(r, c) = u(gen);
  for (float& v : g.src) v = u(gen);
}

TEST(PeakSearchOutput, SameWholeRecordsWhateverTheThreadCount) {
  const int saved = omp_get_max_threads();
  for (const auto& search : kSearches) {
    std::string first;
    for (int threads : {1, 2, 8}) {
      SearchGrid g(32, 300, 20);
      fill_noise(g, 7);
      g.copy_response();
      // The thread count is set only after the grid is filled, so only the search runs under it.
      omp_set_num_threads(threads);
      ASSERT_EQ(search.run(g), 0) << search.what;
      const std::string bytes = g.file_bytes();
      if (threads == 1) {
        first = bytes;
        const auto recs = g.records();
        ASSERT_GT(recs.size(), 100u) << search.what;
        // The file holds 66 bytes beyond its 40-byte records, e.g. 150 records make 6066 bytes.
        EXPECT_EQ(bytes.size(), 66 + 40 * recs.size()) << search.what;
        for (const PickRecord& r : recs) {
          EXPECT_TRUE(r.ICOL >= 1 && r.ICOL <= g.LX) << search.what;
          // Candidates lie strictly inside the data rows: the first and last data rows never hold
          // one.
          EXPECT_TRUE(r.IROW > g.S.JSS && r.IROW < g.S.JFF) << search.what;
          if (search.breakout)
            EXPECT_TRUE(r.IWIDTH == 210 && r.ICOL <= g.LX / 2) << search.what;
          else
            EXPECT_TRUE(r.IWIDTH % 2 == 1 && r.IWIDTH <= 7) << search.what;
        }
      } else {
        // A whole-file comparison also checks record order, not just the set of records.
        EXPECT_EQ(bytes, first) << search.what << " with " << threads << " threads";
      }
    }
  }
  // Restores the thread count saved on entry so later tests see the usual default.
  omp_set_num_threads(saved);
}

TEST(PeakSearchOutput, WriteFailureIsReported) {
  for (const auto& search : kSearches) {
    SearchGrid g(32, 300, 20);
    fill_noise(g, 11);
    g.copy_response();
    std::fclose(g.picks);
    // A read-only stream makes the first write fail; both searches must return 37 and list the
    // problem line three lines above the IERR line.
    g.picks = std::fopen(kPicksFileName, "rb");  // open, but not for writing
    ASSERT_NE(g.picks, nullptr);
    EXPECT_EQ(search.run(g), 37) << search.what;
    const auto lines = g.listing_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], " **** Problem writing picks file ****") << search.what;
    EXPECT_EQ(lines.back(), " **** IERR=37 ****") << search.what;
  }
}

// Stores that do not hold the searched rows and columns, or an image narrower
// than the grid, end the search before anything is read.
TEST(PeakSearchOutput, StoresOrImageShortOfTheGridAreReported) {
  const struct {
    const char* what;
    void (*spoil)(SearchGrid&);
  } cases[] = {
      {"store rows", [](SearchGrid& g) { MODULE_STORE_DIMENSIONS_mp_JDIM = g.S.JFF - 1; }},
      {"store columns", [](SearchGrid& g) { MODULE_STORE_DIMENSIONS_mp_IFIN = g.LX - 1; }},
      {"no response", [](SearchGrid&) { release_module_array(MODULE_RSTORE_mp_RSTORE); }},
      {"image columns", [](SearchGrid& g) { g.src.resize(g.src.size() / 2); }},
  };
  for (const auto& search : kSearches)
    for (const auto& c : cases) {
      if (search.breakout && std::string(c.what) == "image columns") continue;  // reads no image
      SearchGrid g(32, 300, 20);
      c.spoil(g);
      // Each spoiled store or image ends the search with 61 before any record is written.
      EXPECT_EQ(search.run(g), 61) << search.what << ": " << c.what;
      EXPECT_TRUE(g.records().empty());
    }
}

}  // namespace
}  // namespace corvanta
