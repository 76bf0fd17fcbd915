// Whole picking runs, through the exported entry as the driver calls it, on
// images with planted events: the ranked events come back at the planted
// depths, azimuths and dips (or lengths), one at most per finest depth
// window, ranked by contrast, and the same bytes whatever the thread count.
// Then event ranking alone on the picks file that a failed run left.
//
// Why the expected values are exact (to float rounding and the decimals of
// the picks list): every plant lies on whole rows and columns, is drawn with
// the nearest-row rule the templates use, has a whole-row half-height that is
// one of the trial values, and stands far above the noise. The matching
// trial's response therefore peaks at the plant's centre row and start
// column, and no neighbouring trial or position reaches it.

#include <gtest/gtest.h>
#include <omp.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/picking/planted_events.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {
namespace {

namespace fs = std::filesystem;

// 128 columns over a full turn (the working grid's own: LX 128, NBX 5),
// 600 data rows of 2.5 mm from 1000 m, a 0.2 m hole.
constexpr int32_t kCols = 128;
constexpr int32_t kRows = 600;
constexpr double kTop = 1000.0;
constexpr double kStep = 0.0025;
constexpr double kRadius = 0.1;
// Four events per metre: the levels of depth windows hold 1, 2, 4 and 5
// windows, the finest 0.25 m (100 rows) long from the top. Each plant lies in
// a finest window of its own and at least 24 rows from a boundary of any
// level: a plant's weaker candidates (a wider window, a row off) are then
// never offered in a window that lacks its best one.
constexpr float kDen = 4.0f;

double degrees(double radians) { return radians * 180.0 / M_PI; }

struct PlantedSinusoid {
  int32_t a;   // half-height, rows
  int32_t N0;  // start column: the trace goes deeper over the next quarter turn
  int32_t row; // centre data row
  float contrast;
};

// Strongest first, which is the order ranking must give. Their amplitudes,
// once normalised, are far above fAmpMin; the noise is not.
constexpr PlantedSinusoid kSinusoids[] = {
    {16, 30, 125, 130.0f}, {20, 90, 350, 90.0f}, {8, 5, 50, 60.0f},
    {4, 60, 250, 40.0f},   {12, 115, 475, 27.0f},
};

StandardRun sinusoid_run() {
  StandardRun run(1, kRows, kCols);
  run.fill_noise(21, 2.0f);
  for (const PlantedSinusoid& p : kSinusoids) plant_sinusoid(run, p.a, p.N0, p.row, p.contrast);
  run.params.iPkpik = 1;
  // Every whole-row half-height from 3 to 22 rows: 20 trial angles.
  run.params.fCaMin = 61.2f;
  run.params.fCaMax = 85.7f;
  run.params.fCaInc = 0.0f;
  run.params.fDen = kDen;
  run.params.fAmpMin = 100.0f;
  run.APPMAX = 0.0075f;  // widths 1 and 3
  return run;  // one class, core angles 10 to 90, codes 1, 2, 4 at 10 % and 30 %
}

// Index of the finest depth window that holds `depth`.
int finest_window(double depth) { return int(std::floor((depth - kTop) * kDen)); }

// The ranked rows of DestImage and the picks list of a run on sinusoid_run's image.
void expect_planted_sinusoids(const StandardRun& run) {
  ASSERT_EQ(run.IERR, 0);
  constexpr int n = std::size(kSinusoids);
  ASSERT_EQ(run.params.iDestNbData, n);  // the planted events and nothing else
  // Five events with percentages 10 and 30: NINT(0.5) = 1 strong and
  // NINT(1.5) = 2 down to the intermediate one, halves away from zero.
  const float codes[n] = {1.0f, 2.0f, 4.0f, 4.0f, 4.0f};
  std::set<int> windows;
  double scale = 0.0;
  for (int i = 0; i < n; ++i) {
    const PlantedSinusoid& p = kSinusoids[i];
    const float* e = run.dest.data() + size_t(i) * 9;
    const double CA = degrees(std::atan(kRadius / (p.a * kStep)));
    double azimuth = (p.N0 - 1) * 360.0 / kCols + 90.0;  // the deepest point
    if (azimuth > 360.0) azimuth -= 360.0;
    EXPECT_NEAR(e[0], kTop + (p.row - 1) * kStep, 1e-4) << i;
    // Ranked values are read back from the picks list: F6.2.
    EXPECT_NEAR(e[1], azimuth, 0.005 + 1e-4) << i;
    EXPECT_NEAR(e[2], 90.0 - CA, 0.005 + 1e-4) << i;
    EXPECT_EQ(e[3], codes[i]) << i;
    // The response is the mean along the trace: one factor, the
    // normalisation, between every amplitude and its planted contrast.
    ASSERT_GT(e[4], 0.0f) << i;
    if (i == 0) scale = e[4] / p.contrast;
    EXPECT_NEAR(e[4] / p.contrast / scale, 1.0, 0.03) << i;
    EXPECT_EQ(e[6], 100.0f) << i;  // every trace point stands out
    // One row across the plane: the one-row window, as a wider one dilutes
    // the contrast.
    EXPECT_NEAR(e[7], kStep * std::sin(CA * M_PI / 180.0), 1e-7) << i;
    EXPECT_EQ(e[8], 0.0f) << i;  // no roughness unless THICK < -1
    windows.insert(finest_window(e[0]));
  }
  EXPECT_EQ(windows.size(), size_t(n));

  // The picks list holds the events in the order of acceptance; the first
  // is the cheapest candidate of the whole interval, the strongest event.
  const auto lines = read_lines("TEMP.WAR");
  ASSERT_EQ(lines.size(), size_t(n) + 2);
  EXPECT_EQ(lines[0], "Depth,Azimuth,Dip,Aperture,Comment");
  EXPECT_EQ(lines[1], "m,deg,deg,mm, ");
  std::set<double> listed, planted;
  for (int i = 0; i < n; ++i) {
    listed.insert(std::round(std::stod(lines[size_t(i) + 2].substr(0, 10)) / kStep));
    planted.insert(kSinusoids[i].row - 1 + kTop / kStep);
  }
  EXPECT_EQ(listed, planted);
  EXPECT_NEAR(std::stod(lines[2].substr(0, 10)), kTop + (kSinusoids[0].row - 1) * kStep, 1e-9);
}

// A breakout pair 0.2 m long (81 rows, the box of that trial length) of
// NBX = 5 columns centred on column 20 and on column 84, around data row 301.
constexpr int32_t kBreakoutColumn = 20;
constexpr int32_t kBreakoutRow = 301;
constexpr double kBreakoutLength = 0.2;

StandardRun breakout_run() {
  StandardRun run(-1, kRows, kCols);
  run.fill_noise(22, 2.0f);
  plant_breakout(run, kBreakoutColumn, 2, kBreakoutRow - 40, kBreakoutRow + 40, -100.0f);
  // Trial lengths 0.5 down to 0.2 m. A box shorter than the band would fit
  // inside it with the same mean, so the plant has the shortest trial length:
  // every longer box takes in rows outside the band and responds less.
  run.params.fBoLenMin = 0.2f;
  run.params.fBoLenMax = 0.5f;
  run.params.fBoLenInc = 0.1f;
  run.params.fDen = kDen;
  run.params.fAmpMin = 500.0f;  // far above the noise once normalised
  return run;  // dark events; one class of lengths 0.1 to 0.5 m
}

void expect_planted_breakout(const StandardRun& run) {
  ASSERT_EQ(run.IERR, 0);
  ASSERT_EQ(run.params.iDestNbData, 2);  // the event and its twin
  const double azimuth = (kBreakoutColumn - 1) * 360.0 / kCols;
  for (int i = 0; i < 2; ++i) {
    const float* e = run.dest.data() + size_t(i) * 9;
    EXPECT_NEAR(e[0], kTop + (kBreakoutRow - 1) * kStep, 1e-4) << i;
    EXPECT_NEAR(e[1], azimuth + 180.0 * i, 0.005 + 1e-4) << i;  // the list's F6.2
    EXPECT_EQ(e[2], 0.0f) << i;  // tilt
    // One event: NINT(0.1) = 0 strong, NINT(0.3) = 0 intermediate.
    EXPECT_EQ(e[3], 4.0f) << i;
    EXPECT_GT(e[4], 0.0f) << i;  // absolute once ranked
    EXPECT_EQ(e[4], run.dest[4]) << i;
    EXPECT_NEAR(e[5], kBreakoutLength, 1e-6) << i;
    EXPECT_EQ(e[6], 10.0f) << i;  // opening
    EXPECT_EQ(e[7], 0.0f) << i;
    EXPECT_EQ(e[8], 0.0f) << i;
  }
  // The picks list is rewritten with the breakout header and both rows.
  const auto lines = read_lines("TEMP.WAR");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], " Depth,Azimuth,Tilt,Length,Opening,Type");
  EXPECT_EQ(lines[1], " m,deg,deg,m,deg,Comment");
  for (int i = 0; i < 2; ++i) {
    std::vector<double> v;
    std::string rest = lines[size_t(i) + 2];
    for (size_t at = 0; at != std::string::npos;) {
      const size_t comma = rest.find(',', at);
      v.push_back(std::stod(rest.substr(at, comma == std::string::npos ? comma : comma - at)));
      at = comma == std::string::npos ? comma : comma + 1;
    }
    ASSERT_EQ(v.size(), 6u) << lines[size_t(i) + 2];
    EXPECT_NEAR(v[0], kTop + (kBreakoutRow - 1) * kStep, 1e-4);
    EXPECT_NEAR(v[1], azimuth + 180.0 * i, 0.01);
    EXPECT_NEAR(v[3], kBreakoutLength, 1e-6);
    EXPECT_NEAR(v[5], run.dest[4], 0.01 * run.dest[4]);
  }
}

TEST(RankedEvents, PlantedEventsComeBackRankedWhereTheyWerePlanted) {
  const int saved = omp_get_max_threads();
  for (bool sinusoids : {true, false}) {
    std::vector<float> first_dest;
    std::string first_list;
    for (int threads : {1, 8}) {
      TempDir dir;
      omp_set_num_threads(threads);
      StandardRun run = sinusoids ? sinusoid_run() : breakout_run();
      call_engine(run);
      SCOPED_TRACE(std::string(sinusoids ? "sinusoids, " : "breakout, ") +
                   std::to_string(threads) + " threads");
      if (sinusoids)
        expect_planted_sinusoids(run);
      else
        expect_planted_breakout(run);
      EXPECT_FALSE(fs::exists("PICKS.fil"));
      if (threads == 1) {
        first_dest = run.dest;
        first_list = read_file("TEMP.WAR");
      } else {
        ASSERT_EQ(run.dest.size(), first_dest.size());
        EXPECT_EQ(std::memcmp(run.dest.data(), first_dest.data(), run.dest.size() * sizeof(float)),
                  0);
        EXPECT_EQ(read_file("TEMP.WAR"), first_list);
      }
    }
  }
  omp_set_num_threads(saved);
}

// Files of this process may grow to `bytes` and no further, as on a disk
// that fills up; writes past it fail instead of raising a signal.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = saved_;
    r.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*handler_)(int) = SIG_DFL;
};

// Picks of every candidate that stands out at all: the picks file outgrows
// the run listing, so a full disk stops the picks file first.
StandardRun loose_sinusoid_run() {
  StandardRun run = sinusoid_run();
  run.params.fAmpMin = 1.0f;
  run.params.fDct = 1.0e6f;
  return run;
}

TEST(RankedEvents, RankingOnlyRunRanksThePicksAFailedRunLeft) {
  TempDir dir;
  // Where the picks of the last trial angle begin in the file: records 1
  // and 2 take 26 and 40 bytes, every candidate 40.
  size_t cut = 0;
  std::string last_trial_line;
  {
    StandardRun run = loose_sinusoid_run();
    const auto recs = candidates(run_keeping_picks(run));
    ASSERT_EQ(run.IERR, 0);
    ASSERT_GE(recs.size(), 2u);
    size_t first = recs.size();
    while (first > 0 && recs[first - 1].TRIAL == recs.back().TRIAL) --first;
    ASSERT_GT(first, 0u);
    // The listing must stay below the limit: a complete run's is longer
    // than the failing run's.
    ASSERT_GT(66 + 40 * first, read_file("CORVANTA17.OUT").size());
    // Inside a record of the last trial's picks.
    cut = 66 + 40 * (first + (recs.size() - first) / 2) + 13;
    char text[32];
    std::snprintf(text, sizeof text, " core angle =%6.2f (deg)", recs.back().TRIAL);
    last_trial_line = text;
  }

  // The same run fails on the last trial angle when the disk is full.
  {
    StandardRun run = loose_sinusoid_run();
    {
      FileSizeLimit limit(cut);
      call_engine(run);
    }
    EXPECT_EQ(run.IERR, 37);
    const auto lines = listing_lines();
    EXPECT_GE(find_line(lines, last_trial_line), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " **** IERR=37 ****");
    EXPECT_EQ(find_line(lines, " Begin event ranking ..."), -1);
    EXPECT_EQ(read_lines("TEMP.WAR").size(), 2u);
  }
  ASSERT_TRUE(fs::exists("PICKS.fil"));
  EXPECT_EQ(fs::file_size("PICKS.fil"), cut);
  const std::string left = read_file("PICKS.fil");
  const size_t whole_picks = (cut - 66) / 40;  // the cut record is passed over

  // Ranking on an image of another grid refuses the file and leaves it.
  {
    StandardRun run(2, kRows - 40, kCols);
    run.fill_noise(23, 2.0f);
    call_engine(run);
    EXPECT_EQ(run.IERR, 31);
    const auto lines = listing_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " **** IERR=31 ****");
    EXPECT_EQ(read_file("PICKS.fil"), left);
  }

  // Ranking on the image of the failed run: the background settings come
  // from the file, not the record, and the picks are ranked as a picking
  // run ranks its own.
  StandardRun run = sinusoid_run();
  run.params.iSeq = 2;
  run.params.iB = 4;
  run.params.fWinB = 0.5f;
  call_engine(run);
  expect_planted_sinusoids(run);
  const auto lines = listing_lines();
  EXPECT_GE(find_line(lines, " Event ranking only:"), 0);
  EXPECT_GE(find_line(lines, " NCOL=128  WC_DUMMY=-999.0  IB=2"), 0);
  EXPECT_GE(find_line(lines, " WIN_B=1.0  AZRANGE=360.0  NBDATA=1000"), 0);
  EXPECT_EQ(find_line(lines, " Begin picking ..."), -1);
  EXPECT_GE(find_line(lines, " NPICK=" + std::to_string(whole_picks)), 0);
  EXPECT_FALSE(fs::exists("PICKS.fil"));
}

}  // namespace
}  // namespace corvanta::testing
