// Event ranking on crafted picks files and small conditioned images: which
// candidates become events, where they go, and how the run fails.

#include "engine/picking/event_pick.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/modules/module_variables.h"
#include "engine/picking/picks_file.h"
#include "engine/picking/picks_list.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

constexpr int32_t kCols = 9;

// A run on a grid of `data_rows` rows 0.01 m apart from depth 0, starting at
// row 11 of an image with 10 filler rows above and below.
struct RankingRun {
  testing::TempDir dir;
  int32_t LX = 8;
  int32_t data_rows = 401;
  std::string ident = "#SINUSOID#";
  PicksGrid grid{};
  std::vector<PickRecord> picks;
  std::vector<float> image;
  int32_t ISEQ = 1, PKPIK = 1, NBX = 3, nClass = 0, NDATA = 20;
  float BDIAM = 0.2f, AMPMIN = 0.5f, DEN = 1.0f, THICK = 0.0f;
  ClassTables classes;

  std::vector<float> dest;
  int32_t count = -1, IERR = -1;
  int32_t jss_after = 0, jff_after = 0;
  bool list_closed = false;
  std::vector<std::string> listing, list;

  explicit RankingRun(int32_t rows = 401, int32_t lx = 8) : LX(lx), data_rows(rows) {
    grid = {1, 0.0f, float(rows - 1) * 0.01f, 0.01f, 0.01f, 11, 10 + rows, lx};
    image.assign(size_t(nbdata()) * size_t(LX), 1.0f);
  }
  int32_t nbdata() const { return data_rows + 20; }
  float& px(int32_t col, int32_t row) { return image[size_t(row - 1) * size_t(LX) + size_t(col - 1)]; }

  // A flat event (core angle 90) of the given contrast in data row `offset`
  // (0-based below the first data row), and its candidate.
  void flat(int32_t offset, float contrast, float tag, bool planted = true, float cont = 100.0f) {
    if (planted)
      for (int32_t c = 1; c <= LX; ++c) px(c, 11 + offset) = 1.0f + contrast;
    picks.push_back({90.0f, 1, 11 + offset, tag, contrast * float(PKPIK), cont, 1, 0.0f});
  }

  // One class, as the driver gives it: codes 1, 2 and 4.
  void one_class(float camin, float camax, float strong = 10.0f, float interm = 30.0f) {
    nClass = 1;
    classes.CAMIN[0] = camin;
    classes.CAMAX[0] = camax;
    classes.STRONG_CO[0] = strong;
    classes.INTERM_CO[0] = interm;
    classes.KCLASS = {{{1}, {2}, {4}}};
  }

  void run() {
    std::FILE* f = std::fopen(kPicksFileName, "w+b");
    PicksKind kind{};
    std::memcpy(kind.IDENT, ident.data(), 10);
    ASSERT_TRUE(write_picks_header(f, kind, grid));
    ASSERT_TRUE(append_pick_records(f, picks));
    std::FILE* temp_war = nullptr;
    if (nClass > 0) {
      temp_war = std::fopen("TEMP.WAR", "w");
      std::fprintf(temp_war, "%s\n%s\n", kPicksListHeader1, kPicksListHeader2);
    }
    MODULE_PARAMETERS_mp_LX = LX;
    MODULE_PARAMETERS_mp_LY = 1024;
    MODULE_PARAMETERS_mp_LX21 = LX / 2 + 1;
    dest.assign(size_t(NDATA) * kCols, -7.0f);
    {
      RunListing out;
      out.open("CORVANTA17.OUT");
      EngineState S(out);
      EVENT_PICK(S, f, temp_war, PKPIK, BDIAM, ISEQ, NBX, AMPMIN, 0.0f, DEN, nClass, classes,
                 NDATA, kCols, dest, nbdata(), LX, image, count, THICK, IERR);
      jss_after = S.JSS;
      jff_after = S.JFF;
    }
    list_closed = temp_war == nullptr;
    std::fclose(f);
    listing = testing::read_lines("CORVANTA17.OUT");
    list = testing::read_lines("TEMP.WAR");
  }

  std::vector<float> row(int32_t i) const {
    return {dest.begin() + (i - 1) * kCols, dest.begin() + i * kCols};
  }
  std::vector<float> column(int32_t value, int32_t rows) const {
    std::vector<float> v;
    for (int32_t i = 1; i <= rows; ++i) v.push_back(dest[size_t((i - 1) * kCols + value - 1)]);
    return v;
  }
};

// Four metres at one event per metre: levels of 1, 2 and 4 windows (rows
// 0-400, then 0-200 and 200-400, then quarters). The cheapest candidate of
// each window is accepted, and a consumed one is never offered again.
void plant_hierarchy(RankingRun& r) {
  r.flat(50, 4.0f, 1);
  r.flat(150, 2.0f, 2);
  r.flat(250, 3.0f, 3);
  r.flat(350, 1.0f, 4);
  r.flat(60, 5.0f, 5);
  r.flat(320, 2.5f, 6);
}

TEST(EventPick, OneEventPerWindowFromTheCoarsestLevelDown) {
  RankingRun r;
  plant_hierarchy(r);
  r.run();
  ASSERT_EQ(r.IERR, 0);
  ASSERT_EQ(r.count, 5);
  EXPECT_EQ(r.jss_after, 11);  // the picks file's data rows become the run's
  EXPECT_EQ(r.jff_after, 411);
  // Whole interval: row 60 (contrast 5). Halves: 50, then 250. Quarters: the
  // first and third are spent, the second gives 150, the fourth 320 (row
  // 350 is dearer).
  EXPECT_EQ(r.column(6, 5), (std::vector<float>{5, 1, 3, 2, 6}));
  // Flat events: dip 0, azimuth 90, aperture one row, contrast as amplitude.
  EXPECT_EQ(r.row(1), (std::vector<float>{60 * 0.01f, 90.0f, 0.0f, 1.0f, 5.0f, 5.0f, 100.0f,
                                          0.01f * 1.0f, 0.0f}));
  EXPECT_EQ(r.column(1, 5),
            (std::vector<float>{60 * 0.01f, 50 * 0.01f, 250 * 0.01f, 150 * 0.01f, 320 * 0.01f}));
  EXPECT_EQ(r.dest[5 * kCols], -7.0f);
  // Accepted events are erased from the image; the row never accepted stays.
  for (int32_t offset : {50, 60, 150, 250, 320}) EXPECT_EQ(r.px(3, 11 + offset), 1.0f) << offset;
  EXPECT_EQ(r.px(3, 11 + 350), 2.0f);
  const std::vector<std::string> expected = {
      " CPSMAX=1.6", " NPICK=6", " ============== NC=1 ====================",
      " ============== NC=2 ====================", " ============== NC=3 ===================="};
  EXPECT_EQ(r.listing, expected);
}

TEST(EventPick, EqualCostsGoToTheLowerRowThenTheEarlierRecord) {
  RankingRun r(101);  // one metre: a single window
  r.flat(60, 3.0f, 1);
  r.flat(40, 3.0f, 2);
  r.flat(40, 3.0f, 3, false);
  r.run();
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.row(1)[0], 40 * 0.01f);
  EXPECT_EQ(r.row(1)[5], 2.0f);
}

// Thousands of candidates take their slots a block at a time on several
// threads: equal costs still go to the lower row and then to the earlier
// record, and every number of threads ranks the same events.
TEST(EventPick, ManyCandidatesRankTheSameOnAnyNumberOfThreads) {
  const int saved = omp_get_max_threads();
  std::vector<float> first;
  for (const int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    RankingRun r(401);
    // Candidates with nothing on the image, all dearer than the events.
    for (int32_t k = 0; k < 12345; ++k)
      r.flat(k * 37 % 401, 1.0f + float(k % 11), 100.0f + float(k), false);
    // Two events, each with two candidates of equal cost far apart in the
    // file: the earlier one of each is taken.
    for (int32_t c = 1; c <= r.LX; ++c) r.px(c, 11 + 50) = r.px(c, 11 + 250) = 21.0f;
    r.picks[100] = {90.0f, 1, 11 + 50, 5.0f, 20.0f, 100.0f, 1, 0.0f};
    r.picks[9000] = {90.0f, 1, 11 + 50, 6.0f, 20.0f, 100.0f, 1, 0.0f};
    r.picks[5000] = {90.0f, 1, 11 + 250, 7.0f, 20.0f, 100.0f, 1, 0.0f};
    r.picks[12000] = {90.0f, 1, 11 + 250, 8.0f, 20.0f, 100.0f, 1, 0.0f};
    r.run();
    ASSERT_EQ(r.IERR, 0);
    ASSERT_EQ(r.count, 2);
    EXPECT_FLOAT_EQ(r.row(1)[0], 0.5f);
    EXPECT_EQ(r.row(1)[5], 5.0f);
    EXPECT_FLOAT_EQ(r.row(2)[0], 2.5f);
    EXPECT_EQ(r.row(2)[5], 7.0f);
    if (threads == 1) first = r.dest;
    EXPECT_EQ(r.dest, first);
  }
  omp_set_num_threads(saved);
}

// An event erased in one window changes what a candidate of the next
// window reads: B (two rows thick, so that its side rows reach A's row) is
// rejected on the image as its level finds it and confirmed once A, ranked
// first, has been erased. Every number of threads must see it so.
TEST(EventPick, AnErasureDecidesTheNextWindowOnAnyNumberOfThreads) {
  const int saved = omp_get_max_threads();
  std::vector<float> first_dest, first_image;
  for (const int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    RankingRun r(401);
    r.flat(350, 8.0f, 1);  // C: the whole interval's event
    r.flat(199, 4.0f, 2);  // A: the upper half's
    for (int32_t c = 1; c <= r.LX; ++c) r.px(c, 11 + 201) = 5.0f;
    // B: trace rows 200 and 201 (mean 3), side rows 198, 202, 199 and 203
    // (mean 2 with A there, 1 once A is erased): D = 1, then 2.
    r.picks.push_back({90.0f, 1, 11 + 201, 3.0f, 2.0f, 100.0f, 2, 0.0f});
    r.run();
    ASSERT_EQ(r.IERR, 0);
    ASSERT_EQ(r.count, 3);
    EXPECT_EQ(r.row(1)[5], 1.0f);
    EXPECT_EQ(r.row(2)[5], 2.0f);
    EXPECT_EQ(r.row(3)[5], 3.0f);
    EXPECT_FLOAT_EQ(r.row(3)[0], 2.01f);
    if (threads == 1) first_dest = r.dest, first_image = r.image;
    EXPECT_EQ(r.dest, first_dest);
    EXPECT_EQ(r.image, first_image);
  }
  omp_set_num_threads(saved);
}

TEST(EventPick, AWindowOfTwoKPlusOneCandidatesAllowsKTries) {
  // Two cheap candidates with nothing on the image, then the real event,
  // then dearer ones: the real event is the third try.
  for (int32_t candidates : {5, 7}) {
    RankingRun r(101);
    r.flat(20, 9.0f, 1, false);
    r.flat(30, 8.0f, 2, false);
    r.flat(40, 4.0f, 3);
    for (int32_t k = 3; k < candidates; ++k) r.flat(50 + 3 * k, 1.0f, 9, false);
    r.run();
    ASSERT_EQ(r.IERR, 0);
    EXPECT_EQ(r.count, candidates == 7 ? 1 : 0) << candidates;
  }
}

TEST(EventPick, CheapestCandidateTooWeakEndsTheWindow) {
  RankingRun r(101);
  r.AMPMIN = 0.5f;
  r.flat(20, 0.5f, 1, false);         // cost 200, amplitude not above the minimum
  r.flat(40, 4.0f, 2, true, 1.0f);    // a clear event, but at cost 2500
  r.run();
  ASSERT_EQ(r.IERR, 0);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.px(1, 51), 5.0f);
}

// An inclined event of core angle `ca` (degrees) one row thick, starting
// its trace at column `icol` and data row `offset`, and its candidate. The
// trace rows are worked out here in double precision: in each column the row
// nearest the sinusoid of half height 0.1 m / tan(ca).
void inclined(RankingRun& r, double ca, int32_t icol, int32_t offset, float planted, float amp) {
  const double half_rows = 0.1 / std::tan(ca * M_PI / 180.0) / 0.01;
  for (int32_t i = 0; i < r.LX; ++i) {
    const int32_t col = (icol - 1 + i) % r.LX + 1;
    const auto row = int32_t(std::lround(std::sin(2.0 * M_PI * i / r.LX) * half_rows));
    r.px(col, 11 + offset + row) = planted;
  }
  r.picks.push_back({float(ca), icol, 11 + offset, 0.25f, amp, 100.0f, 1, 0.0f});
}

TEST(EventPick, PlantedSinusoidsComeBackAtTheirDepthsDipsAndAzimuths) {
  RankingRun r(401, 16);
  std::fill(r.image.begin(), r.image.end(), 0.0f);
  const double ca1 = std::atan(2.0) * 180.0 / M_PI;  // half height 5 rows
  inclined(r, ca1, 5, 100, 2.0f, 2.0f);
  inclined(r, 45.0, 1, 300, 3.0f, 3.0f);             // half height 10 rows
  inclined(r, 45.0, 9, 250, 1.0f, 2.5f);             // shows only 1 for its 2.5
  r.run();
  ASSERT_EQ(r.IERR, 0);
  ASSERT_EQ(r.count, 2);
  // The cheapest (strongest) event over the whole interval first.
  const std::vector<float> a = r.row(1), b = r.row(2);
  EXPECT_EQ(a[0], 300 * 0.01f);
  EXPECT_EQ(a[1], 90.0f);  // deepest point a quarter turn after column 1
  EXPECT_NEAR(a[2], 45.0f, 1e-4f);
  EXPECT_NEAR(a[7], 0.01 * std::sin(M_PI / 4), 1e-8);
  EXPECT_EQ(b[0], 100 * 0.01f);
  EXPECT_EQ(b[1], 180.0f);
  EXPECT_NEAR(b[2], 90.0 - ca1, 1e-4);
  EXPECT_NEAR(b[7], 0.01 * std::sin(ca1 * M_PI / 180.0), 1e-8);
  EXPECT_EQ(std::vector<float>(a.begin() + 3, a.begin() + 7),
            (std::vector<float>{1.0f, 3.0f, 0.25f, 100.0f}));
  // Both events erased; the weak candidate's trace is still there.
  float sum = 0.0f;
  for (float v : r.image) sum += v;
  EXPECT_EQ(sum, 16.0f);
}

// Breakout candidate (length 0.03 m, three rows) with both windows planted.
void breakout(RankingRun& r, int32_t offset, int32_t col, float amp) {
  for (int32_t c : {col - 1, col, col + 1, col + 7, col + 8, col + 9})
    for (int32_t row = offset - 1; row <= offset + 1; ++row) r.px((c - 1) % r.LX + 1, 11 + row) = amp;
  r.picks.push_back({0.03f, col, 11 + offset, 0.03f, amp, 0.03f, 210, 0.03f});
}

// Two metres on 16 columns: one window, then two.
void make_breakout_run(RankingRun& r, float ampmin) {
  r.ident = "#BREAKOUT#";
  r.ISEQ = -1;
  r.AMPMIN = ampmin;
  r.grid.DX = 0.005f;  // breakouts from three columns, 0.015 m, are measured
  std::fill(r.image.begin(), r.image.end(), 0.0f);
}

TEST(EventPick, BreakoutsDampTheirNeighboursAndComeWithTwins) {
  // The second candidate lies 15 rows (five of its heights) below the
  // first: damped by 1 - exp(-0.25) = 0.2212, from 8 to 1.7696, which
  // decides whether it still passes the minimum amplitude.
  for (float ampmin : {1.76f, 1.78f}) {
    RankingRun r(201, 16);
    make_breakout_run(r, ampmin);
    breakout(r, 95, 4, 10.0f);
    breakout(r, 110, 4, 8.0f);
    r.run();
    ASSERT_EQ(r.IERR, 0);
    const int32_t events = ampmin < 1.77f ? 2 : 1;
    ASSERT_EQ(r.count, 2 * events) << ampmin;
    const float az = 3.0f * 360.0f / 16.0f;
    const std::vector<float> first = r.row(1);
    EXPECT_EQ(std::vector<float>(first.begin(), first.begin() + 5),
              (std::vector<float>{95 * 0.01f, az, 0.0f, 1.0f, 10.0f}));
    EXPECT_FLOAT_EQ(first[5], 0.03f);
    EXPECT_EQ(first[6], 10.0f);
    EXPECT_EQ(first[7], -7.0f);  // values 8 and 9 are left alone
    EXPECT_EQ(first[8], -7.0f);
    // The twin half a turn away copies values 1 to 8.
    std::vector<float> twin = r.row(events + 1);
    EXPECT_EQ(twin[1], az + 180.0f);
    twin[1] = az;
    EXPECT_EQ(std::vector<float>(twin.begin(), twin.begin() + 8),
              std::vector<float>(first.begin(), first.begin() + 8));
    EXPECT_EQ(r.listing.size(), 3u);  // NPICK and two levels; no CPSMAX for breakouts
  }
}

TEST(EventPick, BreakoutTwinAt180IsAt360) {
  RankingRun r(201, 16);
  make_breakout_run(r, 1.0f);
  breakout(r, 100, 9, 5.0f);  // column 9 of 16: azimuth 180
  r.picks.back().ICOL = 9;
  r.run();
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.row(1)[1], 180.0f);
  EXPECT_EQ(r.row(2)[1], 360.0f);
}

TEST(EventPick, ClassesGoThroughThePicksListAndComeBackRanked) {
  RankingRun r;
  plant_hierarchy(r);
  r.one_class(0.0f, 90.0f);
  r.run();
  ASSERT_EQ(r.IERR, 0);
  EXPECT_TRUE(r.list_closed);
  ASSERT_EQ(r.count, 5);
  // Strongest first; 10 and 30 % of 5 rows are 1 and 2.
  EXPECT_EQ(r.column(5, 5), (std::vector<float>{5, 4, 3, 2.5f, 2}));
  EXPECT_EQ(r.column(4, 5), (std::vector<float>{1, 2, 4, 4, 4}));
  EXPECT_EQ(r.row(1), (std::vector<float>{0.6f, 90.0f, 0.0f, 1.0f, 5.0f, 5.0f, 100.0f, 0.01f, 0.0f}));
  // The list keeps every accepted event in acceptance order.
  ASSERT_EQ(r.list.size(), 7u);
  EXPECT_EQ(r.list[0], kPicksListHeader1);
  EXPECT_EQ(r.list[1], kPicksListHeader2);
  EXPECT_EQ(r.list[2],
            "    0.6000, 90.00,  0.00, 0.100000E+02, 0.500000E+01, 0.500000E+01, 0.100000E+03,"
            " 0.000000E+00");
  EXPECT_EQ(r.list[6].substr(0, 10), "    3.2000");
  EXPECT_EQ(r.listing.back(), " NACCEPT=5");
}

TEST(EventPick, EventsOutsideEveryClassAreCountedInTheListing) {
  RankingRun r;
  plant_hierarchy(r);
  r.one_class(0.0f, 89.0f);  // dips from 1 degree: the flat events fall outside
  r.run();
  EXPECT_EQ(r.IERR, 0);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.list.size(), 7u);
  EXPECT_EQ(r.listing.back(), " **** WARNING:5 accepted events lie outside every class ****");
}

TEST(EventPick, BreakoutListIsRewrittenWithTheFinalRows) {
  RankingRun r(201, 16);
  make_breakout_run(r, 1.0f);
  breakout(r, 95, 4, 10.0f);
  r.one_class(0.02f, 0.04f, 0.0f, 0.0f);
  r.run();
  ASSERT_EQ(r.IERR, 0);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.list, (std::vector<std::string>{" Depth,Azimuth,Tilt,Length,Opening,Type",
                                              " m,deg,deg,m,deg,Comment",
                                              " 0.95,67.5,0.0,0.03,10.0,10.0",
                                              " 0.95,247.5,0.0,0.03,10.0,10.0"}));
  EXPECT_EQ(r.row(1)[7], 0.0f);
  EXPECT_EQ(r.row(1)[8], 0.0f);
}

TEST(EventPick, RowsNeverGoPastDestImage) {
  {
    RankingRun r;
    plant_hierarchy(r);
    r.NDATA = 3;
    r.run();
    EXPECT_EQ(r.IERR, 45);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.listing.back(), " **** IERR=45 ****");
  }
  {
    // 0.7 m at one event per metre is one window; a capacity computed for
    // whole events would be none.
    RankingRun r(71);
    r.flat(30, 4.0f, 1);
    r.NDATA = 0;
    r.run();
    EXPECT_EQ(r.IERR, 45);
    EXPECT_EQ(r.count, 0);
  }
  {
    RankingRun r(201, 16);
  make_breakout_run(r, 1.0f);
    breakout(r, 95, 4, 10.0f);
    r.NDATA = 1;  // no room for the twin
    r.run();
    EXPECT_EQ(r.IERR, 45);
    EXPECT_EQ(r.count, 0);
  }
}

TEST(EventPick, FailuresOfThePicksFile) {
  struct Case {
    const char* what;
    void (*spoil)(RankingRun&);
    int32_t IERR;
    std::vector<std::string> tail;  // last listing lines
  };
  const Case cases[] = {
      {"wrong kind", [](RankingRun& r) { r.ident = "#XYZ######"; }, 10,
       {"  **** Problem with picks file: IDENT =#X", "  **** IERR=10 ****"}},
      {"other polarity", [](RankingRun& r) { r.grid.PKPIK = -1; }, 9,
       {"  ", " **** INPUT ERROR: PKPIK =-1 in picks file",
        " ----------------  Selected PKPIK =1 in INP file", " **** IERR=9 ****"}},
      {"no picks", [](RankingRun& r) { r.picks.clear(); }, 12,
       {" NPICK=0", "", " **** NPICK=0 in subroutine EVENT_PICK ****", " **** IERR=12 ****"}},
      {"no window", [](RankingRun& r) { r.DEN = 0.1f; }, 16,
       {" NACCEPT=0", " **** IERR=16 ****", " **** No picks with sufficient amplitude ****"}},
      {"pick below the data", [](RankingRun& r) { r.picks[0].IROW = r.grid.JFF + 1; }, 31,
       {" **** pick 1 at row 112, column 1 lies outside the grid", " **** IERR=31 ****"}},
      {"pick left of the grid", [](RankingRun& r) { r.picks[1].ICOL = 0; }, 31,
       {" **** pick 2 at row 51, column 0 lies outside the grid", " **** IERR=31 ****"}},
      {"rows beyond the image", [](RankingRun& r) { r.grid.JFF = r.nbdata() + 1; }, 31,
       {" **** rows JSS=11 JFF=122 outside the image of 121 rows", " **** IERR=31 ****"}},
      {"more columns than the grid", [](RankingRun& r) { r.grid.NCOL = 9; }, 31,
       {" **** NCOL=9 outside 1..8", " **** IERR=31 ****"}},
  };
  for (const auto& c : cases) {
    RankingRun r(101);
    r.flat(20, 4.0f, 1);
    r.flat(40, 4.0f, 2);
    r.one_class(0.0f, 90.0f);
    c.spoil(r);
    r.run();
    EXPECT_EQ(r.IERR, c.IERR) << c.what;
    EXPECT_EQ(r.count, 0) << c.what;
    EXPECT_TRUE(r.list_closed) << c.what;
    EXPECT_EQ(r.list.size(), 2u) << c.what;
    ASSERT_GE(r.listing.size(), c.tail.size()) << c.what;
    EXPECT_EQ(std::vector<std::string>(r.listing.end() - long(c.tail.size()), r.listing.end()),
              c.tail)
        << c.what;
  }
}

}  // namespace
}  // namespace corvanta
