// Filter runs through the exported entry. The working grid that the filter
// receives is left in SrcImage; the expected output is computed from it in
// double precision, one azimuthal order at a time (every filter acts on each
// wavenumber on its own, so each order's depth profile is filtered apart).

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "engine/corvanta17.h"
#include "tests/engine/conditioning/reference_filter.h"
#include "tests/engine/engine_caller.h"
#include "tests/support/reference_dft.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {
namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kRows = 401;  // data rows, 200 filler rows above and below
constexpr int32_t kCols = 256;  // a full turn of 256 columns keeps the grid's columns

// Run option with its settings in the record.
struct Option {
  const char* what;
  int32_t iseq;
  float ANGC = 0, ANGS = 0, WHEAD = 0, WSHLD = 0;  // option 7 and above
};

// The input: noise, bands across the depth axis and stripes along it.
float band(int32_t row) {
  return 30.0f * std::cos(2.0f * 3.1415927f * float(row) / 80.0f) +
         15.0f * std::cos(2.0f * 3.1415927f * float(row) / 8.0f);
}
float stripes(int32_t col) {
  float v = 0.0f;
  for (int m : {4, 16, 32}) v += 20.0f * std::cos(2.0f * 3.1415927f * float(m * (col - 1)) / kCols);
  return v;
}

StandardRun make_run(const Option& o, bool with_bands = true, bool with_stripes = true,
                     bool with_noise = true) {
  StandardRun run(o.iseq, kRows, kCols);
  run.set_dest(kRows + 3, kCols + 4);  // room around the image that must stay 0
  run.params.fWHead = o.ANGC;
  run.params.fWShld = o.ANGS;
  run.params.fBoLenMax = o.WHEAD;
  run.params.fBoLenMin = o.WSHLD;
  run.fill_noise(17, with_noise ? 10.0f : 0.0f);
  for (int32_t r = 1; r <= kRows; ++r)
    for (int32_t c = 1; c <= kCols; ++c)
      run.data(c, r) += (with_bands ? band(r) : 0.0f) + (with_stripes ? stripes(c) : 0.0f);
  return run;
}

// A value of a free-form listing line, after its label.
double listed_value(const std::vector<std::string>& lines, const std::string& label) {
  for (const auto& line : lines) {
    const size_t at = line.find(label);
    if (at != std::string::npos) return std::stod(line.substr(at + label.size()));
  }
  ADD_FAILURE() << label << " not listed";
  return 0.0;
}

// What a finished run leaves: its grid (rows 1..NY of SrcImage), its sizes and
// the wavenumber steps listed on the "DX=" line.
struct Result {
  const StandardRun* run;
  int32_t LX, LY, NY, JSS, JFF;
  double DX, DY, RX, RY;

  double grid(int32_t c, int32_t l) const {
    return run->src[size_t(l - 1) * size_t(run->params.iSrcNbAllocCol) + size_t(c - 1)];
  }
  double out(int32_t c, int32_t l) const {  // grid row l of the filtered image
    return run->dest[size_t(l - JSS) * size_t(run->params.iDestNbAllocCol) + size_t(c - 1)];
  }
  double ky(int32_t j) const { return (j <= LY / 2 ? j - 1 : j - LY - 1) * RY; }
  double top() const {
    double t = 0;
    for (int32_t l = 1; l <= NY; ++l)
      for (int32_t c = 1; c <= LX; ++c) t = std::max(t, std::fabs(grid(c, l)));
    return t;
  }
};

// Calls the engine and reads back what the run left.
Result filter(StandardRun& run) {
  call_engine(run);
  const auto lines = listing_lines();
  return {&run,
          MODULE_PARAMETERS_mp_LX,
          MODULE_PARAMETERS_mp_LY,
          MODULE_PARAMETERS_mp_NY,
          MODULE_STORE_DIMENSIONS_mp_JSS,
          MODULE_STORE_DIMENSIONS_mp_JFF,
          listed_value(lines, " DX="),
          listed_value(lines, "  DY="),
          listed_value(lines, "  RX="),
          listed_value(lines, "  RY=")};
}

// Order m of a row: (1/LX) sum over c of v(c) e^(-2 pi i m (c-1)/LX).
template <class Row>
cd order_of(int32_t LX, int32_t m, Row v) {
  static thread_local std::vector<cd> roots;
  if (roots.size() != size_t(LX)) {
    roots.resize(size_t(LX));
    for (int32_t n = 0; n < LX; ++n) roots[size_t(n)] = std::polar(1.0, -2 * kPi * n / LX);
  }
  cd sum = 0;
  for (int32_t c = 1; c <= LX; ++c) sum += v(c) * roots[size_t((int64_t(m) * (c - 1)) % LX)];
  return sum / double(LX);
}

// Expected order m of the filtered rows JSS..JFF: the grid's order-m depth
// profile, padded to LY, transformed along depth, multiplied by the response
// and transformed back. Orders 0 and LX/2 come back through Re - Im.
std::vector<cd> expected_order(const Result& g, const ReferenceFilter& F, int32_t m) {
  std::vector<cd> profile(size_t(g.LY));
  for (int32_t l = 1; l <= g.NY; ++l)
    profile[size_t(l - 1)] = order_of(g.LX, m, [&](int32_t c) { return g.grid(c, l); });
  std::vector<cd> spectrum = reference_dft(profile, -1);
  for (int32_t j = 1; j <= g.LY; ++j) spectrum[size_t(j - 1)] *= F(m * g.RX, g.ky(j));
  const std::vector<cd> filtered = reference_dft(spectrum, +1);
  std::vector<cd> out;
  for (int32_t n = g.JSS; n <= g.JFF; ++n) {
    const cd v = filtered[size_t(n - 1)];
    out.push_back(m == 0 || 2 * m == g.LX ? cd(v.real() - v.imag()) : v);
  }
  return out;
}

// Order m of the filtered rows JSS..JFF, and of the grid's same rows.
std::vector<cd> measured_order(const Result& g, int32_t m) {
  std::vector<cd> out;
  for (int32_t n = g.JSS; n <= g.JFF; ++n)
    out.push_back(order_of(g.LX, m, [&](int32_t c) { return g.out(c, n); }));
  return out;
}
std::vector<cd> grid_order(const Result& g, int32_t m) {
  std::vector<cd> in;
  for (int32_t n = g.JSS; n <= g.JFF; ++n)
    in.push_back(order_of(g.LX, m, [&](int32_t c) { return g.grid(c, n); }));
  return in;
}

// Spread of the real parts of a profile.
double spread(const std::vector<cd>& profile) {
  const auto [lo, hi] = std::minmax_element(profile.begin(), profile.end(),
                                            [](cd a, cd b) { return a.real() < b.real(); });
  return hi->real() - lo->real();
}

// Mean of an order over the middle data rows, away from the depth tails.
cd middle_mean(const std::vector<cd>& profile) {
  cd sum = 0;
  for (size_t n = 120; n < 280; ++n) sum += profile[n];
  return sum / 160.0;
}

// Amplitude of a band of `period` rows in an order-0 profile, middle rows.
double band_amplitude(const std::vector<cd>& profile, int32_t period) {
  cd sum = 0;
  for (size_t n = 120; n < 280; ++n)
    sum += profile[n].real() * std::polar(1.0, -2 * kPi * double(n) / period);
  return 2 * std::abs(sum) / 160.0;
}

ReferenceFilter response_of(const Option& o, const Result& g) {
  ReferenceFilter F;
  F.h = std::min(g.DX, g.DY);
  switch (o.iseq) {
    case 3:
      F.ITYP = 5, F.STRIKE = 0, F.HASTR = 2;
      break;
    case 4:
      F.IND = 2;
      break;
    case 5:
      F.ITYP = 5, F.IND = 2, F.STRIKE = 0, F.HASTR = 2;
      break;
    case 6:
      F.ITYP = 5, F.STRIKE = 90;
      F.HASTR = 90 + 2 * std::atan(2 * 0.0025 / 0.2) * 180 / kPi;
      break;
    default:
      F.ITYP = 6, F.STRIKE = o.ANGC, F.HASTR = o.ANGS;
      F.KH = 1000.0 / o.WHEAD, F.KS = 1000.0 / o.WSHLD;
  }
  return F;
}

const Option kDestripe{"de-striping", 3};
const Option kSharpen{"sharpening", 4};
const Option kUnscore{"unscoring", 6};
const Option kHighCut{"unscoring and high cut", 7, 90.0f, 92.0f, 100.0f, 50.0f};
const Option kOblique{"oblique notch and high cut", 8, 30.0f, 33.0f, 40.0f, 25.0f};

TEST(FilterRunApi, PassingEveryWavenumberReturnsTheGridWhereTheExportsSay) {
  TempDir dir;
  // A cut-off of 0.1 mm lies far above every wavenumber of the grid.
  StandardRun run = make_run({"all-pass", 7, 90.0f, 92.0f, 0.1f, 0.2f});
  const std::vector<float> input = run.src;
  MODULE_STORE_DIMENSIONS_mp_IS17 = -1;
  MODULE_STORE_DIMENSIONS_mp_IF17 = -1;
  const Result g = filter(run);
  ASSERT_EQ(run.IERR, 0);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_IS17, 1);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_IF17, kCols);
  EXPECT_EQ(MODULE_PARAMETERS_mp_NX, kCols);
  EXPECT_EQ(g.JSS, 201);
  EXPECT_EQ(g.JFF, 200 + kRows);
  EXPECT_EQ(run.params.iDestNbData, kRows + 3);
  EXPECT_EQ(run.params.iDestNbCol, kCols + 4);
  EXPECT_TRUE(engine_arrays_released());

  const double tol = 1e-5 * g.top();
  const int32_t stride = run.params.iDestNbAllocCol;
  for (int32_t row = 1; row <= kRows + 3; ++row)
    for (int32_t c = 1; c <= stride; ++c) {
      const float v = run.dest[size_t(row - 1) * size_t(stride) + size_t(c - 1)];
      if (row <= kRows && c <= kCols)
        ASSERT_NEAR(v, g.grid(c, row + 200), tol) << row << " " << c;
      else
        ASSERT_EQ(v, 0.0f) << row << " " << c;
    }

  // Against the caller's own image: the grid is the input less a level per
  // row, divided by the normalisation constant that the listing shows.
  const double NORM = listed_value(listing_lines(), "NORM=");
  double top_in = 0;
  for (float v : input) top_in = std::max(top_in, double(std::fabs(v)));
  for (int32_t row = 1; row <= kRows; ++row) {
    double lo = 1e30, hi = -1e30;
    for (int32_t c = 1; c <= kCols; ++c) {
      const double d = run.dest[size_t(row - 1) * size_t(stride) + size_t(c - 1)] * NORM -
                       input[size_t(row + 199) * size_t(run.params.iSrcNbAllocCol) + size_t(c - 1)];
      lo = std::min(lo, d), hi = std::max(hi, d);
    }
    ASSERT_LE(hi - lo, 1e-4 * top_in) << row;
  }
}

TEST(FilterRunApi, EveryOptionFiltersEachAzimuthalOrderAsItsResponseSays) {
  for (const Option& o :
       {kDestripe, kSharpen, {"de-striping and sharpening", 5}, kUnscore, kHighCut, kOblique}) {
    SCOPED_TRACE(o.what);
    TempDir dir;
    StandardRun run = make_run(o);
    const Result g = filter(run);
    ASSERT_EQ(run.IERR, 0);
    const ReferenceFilter F = response_of(o, g);
    const double tol = 1e-4 * g.top();
    for (int32_t m : {0, 1, 4, 16, 32, 101, 128}) {
      const std::vector<cd> want = expected_order(g, F, m);
      const std::vector<cd> got = measured_order(g, m);
      for (size_t n = 0; n < want.size(); ++n)
        ASSERT_LE(std::abs(got[n] - want[n]), tol) << "order " << m << ", row " << n;
    }
  }
}

TEST(FilterRunApi, DestripingRemovesStripesAndPassesBands) {
  TempDir dir;
  StandardRun run = make_run(kDestripe);
  const Result g = filter(run);
  ASSERT_EQ(run.IERR, 0);
  // Content constant around the hole lies on kx = 0, where the notch is 1.
  const std::vector<cd> in = grid_order(g, 0), out = measured_order(g, 0);
  for (size_t n = 0; n < in.size(); ++n) ASSERT_NEAR(out[n].real(), in[n].real(), 1e-5 * g.top());
  // Stripes of 16 and 32 cycles per turn lie on ky = 0, where it is 0; only
  // their spread in depth by the finite window survives.
  for (int32_t m : {16, 32}) {
    EXPECT_LT(std::abs(middle_mean(measured_order(g, m))),
              0.02 * std::abs(middle_mean(grid_order(g, m))))
        << m;
  }
}

TEST(FilterRunApi, UnscoringLeavesNoBandAroundTheHole) {
  TempDir dir;
  StandardRun run = make_run(kUnscore);
  const Result g = filter(run);
  ASSERT_EQ(run.IERR, 0);
  // Only the mean of the whole padded grid stays on kx = 0: every output row
  // has the same mean.
  EXPECT_GT(spread(grid_order(g, 0)), 0.5 * g.top());
  EXPECT_LT(spread(measured_order(g, 0)), 1e-5 * g.top());
  // Stripes along the depth axis lie across the notch and pass.
  for (int32_t m : {4, 16, 32}) {
    const double in = std::abs(middle_mean(grid_order(g, m)));
    EXPECT_NEAR(std::abs(middle_mean(measured_order(g, m))), in, 1e-3 * in) << m;
  }
}

TEST(FilterRunApi, SharpeningScalesStripesByTheGradientOfTheirWavenumber) {
  TempDir dir;
  // Bands, which lie on kx = 0, keep the normalisation away from zero
  // without touching any stripe's order; no noise, so every data row holds
  // the same stripes.
  StandardRun run = make_run(kSharpen, true, true, false);
  const Result g = filter(run);
  ASSERT_EQ(run.IERR, 0);
  // A stripe of m cycles per turn has kx = m RX and ky = 0: the factor is
  // 0.2 pi kx exp(-2 pi kx h), h the smaller pixel size.
  const double h = std::min(g.DX, g.DY);
  auto gain = [&](int32_t m) {
    const double kx = m * g.RX;
    return 0.2 * kPi * kx * std::exp(-2 * kPi * kx * h);
  };
  auto amplitude = [&](const std::vector<cd>& p) { return std::abs(middle_mean(p)); };
  const double in4 = amplitude(grid_order(g, 4));
  const double in32 = amplitude(grid_order(g, 32));
  const double out4 = amplitude(measured_order(g, 4));
  const double out32 = amplitude(measured_order(g, 32));
  EXPECT_NEAR(out4 / in4, gain(4), 1e-4 * gain(4));
  EXPECT_NEAR((out32 / out4) / (in32 / in4), gain(32) / gain(4), 1e-4 * gain(32) / gain(4));
}

TEST(FilterRunApi, HighCutKeepsALongDepthWavelengthAndRemovesAShortOne) {
  TempDir dir;
  // Cut-off 100 mm (10 cycles/m): bands of 80 rows (0.2 m) and 8 rows (0.02 m).
  StandardRun run = make_run(kHighCut, true, false);
  const Result g = filter(run);
  ASSERT_EQ(run.IERR, 0);
  const std::vector<cd> in = grid_order(g, 0), out = measured_order(g, 0);
  const double long_in = band_amplitude(in, 80), short_in = band_amplitude(in, 8);
  EXPECT_NEAR(band_amplitude(out, 80), long_in, 0.01 * long_in);
  EXPECT_LT(band_amplitude(out, 8), 0.01 * short_in);
}

TEST(FilterRunApi, EqualStrikesAreRefusedAfterTheWavenumberSteps) {
  TempDir dir;
  StandardRun run = make_run({"", 7, 45.0f, 45.0f, 100.0f, 50.0f});
  MODULE_STORE_DIMENSIONS_mp_IS17 = -5;
  MODULE_STORE_DIMENSIONS_mp_IF17 = -5;
  call_engine(run);
  EXPECT_EQ(run.IERR, 8);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_IS17, -5);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_IF17, -5);
  EXPECT_EQ(std::count(run.dest.begin(), run.dest.end(), 0.0f), ptrdiff_t(run.dest.size()));
  EXPECT_TRUE(engine_arrays_released());
  const auto lines = listing_lines();
  ASSERT_GE(lines.size(), 5u);
  const std::vector<std::string> tail(lines.end() - 5, lines.end());
  EXPECT_EQ(tail[0].rfind(" DX=", 0), 0u) << tail[0];
  EXPECT_EQ(tail[1], "  ");
  EXPECT_EQ(tail[2], "   **** Error with strike filter parameters:");
  EXPECT_EQ(tail[3], "        Strike & half-amplitude strike must be different");
  EXPECT_EQ(tail[4], "   **** IERR=8 ****");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), tail[4]), 1);
}

TEST(FilterRunApi, DestinationTooSmallForTheImageIsRefused) {
  for (auto [rows, cols] : {std::pair{kRows - 1, kCols}, std::pair{kRows, kCols - 1}}) {
    TempDir dir;
    StandardRun run = make_run(kDestripe);
    run.set_dest(rows, cols);
    call_engine(run);
    EXPECT_EQ(run.IERR, 55) << rows << " " << cols;
    EXPECT_EQ(listing_lines().back(), " **** IERR=55 ****");
    EXPECT_EQ(std::count(run.dest.begin(), run.dest.end(), 0.0f), ptrdiff_t(run.dest.size()));
    EXPECT_TRUE(engine_arrays_released());
  }
}

TEST(FilterRunApi, SameBytesWithAnyNumberOfThreads) {
  const int saved = omp_get_max_threads();
  std::vector<std::vector<float>> outputs;
  for (int threads : {1, 8, 2}) {
    omp_set_num_threads(threads);
    TempDir dir;
    StandardRun run = make_run(kOblique);
    call_engine(run);
    ASSERT_EQ(run.IERR, 0);
    outputs.push_back(run.dest);
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(std::memcmp(outputs[0].data(), outputs[1].data(), outputs[0].size() * 4), 0);
  EXPECT_EQ(std::memcmp(outputs[0].data(), outputs[2].data(), outputs[0].size() * 4), 0);
}

}  // namespace
}  // namespace corvanta::testing
