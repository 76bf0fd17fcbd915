// The filter run on a small grid whose spectrum the test computes itself by a
// direct DFT, checked against the same filter carried out in double
// precision with direct sums.

#include "engine/conditioning/decon_1.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/conditioning/fht_fft.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/module_variables.h"
#include "tests/engine/conditioning/reference_filter.h"
#include "tests/support/reference_dft.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using cd = std::complex<double>;
// Used by the reference's cas sum, which needs pi in double precision.
constexpr double kPi = 3.14159265358979323846;

// Holds the filter settings that are handed to DECON_1 and also to the double-precision reference.
// WHEAD and WSHLD reach the reference only as the wavenumbers 1000/W.
struct Filter {
  const char* what;
  int32_t ITYP, IND;
  float STRIKE, HASTR, WHEAD, WSHLD;
};

// Response 1 at every wavenumber; after the comparison loop it is used again to check that the
// grid itself comes back.
const Filter kAllPass{"all-pass", 0, 1, 0, 0, 0, 0};
const Filter kFilters[] = {
    kAllPass,
    {"de-striping", 5, 1, 0.0f, 2.0f, 0, 0},
    {"sharpening", 0, 2, 0, 0, 0, 0},
    {"de-striping and sharpening", 5, 2, 0.0f, 2.0f, 0, 0},
    {"unscoring", 5, 1, 90.0f, 95.0f, 0, 0},
    // An oblique strike makes the response uneven in depth at the azimuth
    // Nyquist column, whose imaginary parts the azimuth inverse then keeps.
    {"oblique notch with high cut", 6, 1, 33.0f, 36.0f, 70.0f, 45.0f},
};

// A grid of LX columns and NY rows padded to LY, its depth window JSS..JFF
// between tails of NTAILY rows, columns IS..IF.
struct Grid {
  // With these sizes LX21 = 9, JDIM = max(min(25, 32), 28, 17) = 28, IFIN = min(13, 16) = 13 and
  // ISTART = max(2, 1) = 2. These are the values the first test expects DECON_1 to store.
  int32_t LX = 16, LY = 32, NY = 28, NTAILY = 4, JSS = 5, JFF = 24, IS = 3, IF = 12;
  float DX = 0.015625f, DY = 0.03125f;  // RX = 4 and RY = 1 cycles per metre
  std::vector<double> s;                // s[(l-1)*LX + k-1], rows 1..NY

  int32_t LX21() const { return LX / 2 + 1; }
  int32_t JDIM() const { return std::max({std::min(JFF + 1, LY), NY, LY / 2 + 1}); }
  int32_t IFIN() const { return std::min(IF + 1, LX); }
  int32_t ISTART() const { return std::max(IS - 1, 1); }
  double RX() const { return 1.0 / (LX * double(DX)); }
  double RY() const { return 1.0 / (LY * double(DY)); }
  // Rows 1..LY/2 carry the wavenumbers 0..15 RY. The rest wrap to negative values, so j = 17 gives
  // (17 - 32 - 1) RY = -16, and the Nyquist row counts as negative.
  double ky(int32_t j) const { return (j <= LY / 2 ? j - 1 : j - LY - 1) * RY(); }
};

// A fixed seed makes each test's grid repeat from run to run; every value lies in [-1, 1).
Grid make_grid(uint32_t seed) {
  Grid g;
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  g.s.resize(size_t(g.NY) * size_t(g.LX));
  for (auto& v : g.s) v = u(gen);
  return g;
}

// The spectrum as the spectrum routine defines it: (LY, LX21), depth fastest;
// every row transformed along azimuth, then every column, padded to LY.
std::vector<cd> direct_spectrum(const Grid& g) {
  // Forward DFT of each of the NY rows. Only the first LX21 outputs of each row are kept below,
  // since the rows are real.
  std::vector<std::vector<cd>> rows;
  for (int32_t l = 1; l <= g.NY; ++l)
    rows.push_back(testing::reference_dft(
        std::vector<cd>(g.s.begin() + ptrdiff_t(l - 1) * g.LX, g.s.begin() + ptrdiff_t(l) * g.LX),
        -1));
  std::vector<cd> V;
  for (int32_t i = 1; i <= g.LX21(); ++i) {
    // The column starts as LY zeros and only rows 1..NY are filled, so rows NY+1..LY are the
    // padding.
    std::vector<cd> column(size_t(g.LY));
    for (int32_t l = 1; l <= g.NY; ++l) column[size_t(l - 1)] = rows[size_t(l - 1)][size_t(i - 1)];
    const auto transformed = testing::reference_dft(column, -1);
    // Columns are appended one after another, giving the element (i, j) at index (i-1)*LY + (j-1).
    V.insert(V.end(), transformed.begin(), transformed.end());
  }
  return V;
}

testing::ReferenceFilter reference_filter(const Filter& f, double h) {
  // h is passed on unchanged. Under IEEE division a width of zero gives an infinite wavenumber.
  return {f.ITYP, f.IND, f.STRIKE, f.HASTR, 1000.0 / f.WHEAD, 1000.0 / f.WSHLD, h};
}

// The high cut switches at r = KH and at N = 0.99999; a single-precision
// wavenumber that lands right at a switch could go either way.
void expect_no_wavenumber_on_a_switch(const Grid& g, const Filter& f) {
  // Only ITYP 6 carries the high cut, so the other filters have no switch to avoid.
  if (f.ITYP != 6) return;
  const double KH = 1000.0 / f.WHEAD;
  // A notch-only response with the same strike, used to check how far its value stays from the
  // 0.99999 switch.
  const testing::ReferenceFilter notch{5, 1, f.STRIKE, f.HASTR};
  for (int32_t i = 1; i <= g.LX21(); ++i)
    for (int32_t j = 1; j <= g.LY; ++j) {
      const double kx = (i - 1) * g.RX(), ky = g.ky(j);
      ASSERT_GT(std::fabs(std::hypot(kx, ky) - KH), 1e-3) << i << " " << j;
      ASSERT_GT(std::fabs(notch(kx, ky) - 0.99999), 1e-7) << i << " " << j;
    }
}

// Filtered grid rows JSS..JFF, all LX columns: x[(r-JSS)*LX + c-1].
std::vector<double> reference(const Grid& g, const std::vector<cd>& V, const Filter& f) {
  // The response is evaluated in double at each exact wavenumber, unlike the single-precision
  // values inside DECON_1.
  const testing::ReferenceFilter F = reference_filter(f, std::min(g.DX, g.DY));
  const int32_t rows = g.JFF - g.JSS + 1;
  // Only depth rows JSS..JFF are kept, one row of LX21 values each; these are the only rows
  // compared.
  std::vector<cd> inverted(size_t(rows) * size_t(g.LX21()));
  for (int32_t i = 1; i <= g.LX21(); ++i) {
    std::vector<cd> column(V.begin() + ptrdiff_t(i - 1) * g.LY, V.begin() + ptrdiff_t(i) * g.LY);
    for (int32_t j = 1; j <= g.LY; ++j) column[size_t(j - 1)] *= F((i - 1) * g.RX(), g.ky(j));
    // Inverse depth DFT of the filtered column, of which only rows JSS..JFF are copied out.
    const auto depth = testing::reference_dft(column, +1);
    for (int32_t n = g.JSS; n <= g.JFF; ++n)
      inverted[size_t(n - g.JSS) * size_t(g.LX21()) + size_t(i - 1)] = depth[size_t(n - 1)];
  }
  std::vector<double> x(size_t(rows) * size_t(g.LX));
  for (int32_t n = 0; n < rows; ++n) {
    std::vector<cd> line(size_t(g.LX));
    for (int32_t k = 1; k <= g.LX21(); ++k)
      line[size_t(k - 1)] = inverted[size_t(n) * size_t(g.LX21()) + size_t(k - 1)];
    // The upper half of the spectrum is rebuilt by conjugate symmetry: with LX = 16, k = 10
    // (frequency 9) takes the conjugate of zero-based index 7 (frequency 7).
    for (int32_t k = g.LX21() + 1; k <= g.LX; ++k)
      line[size_t(k - 1)] = std::conj(line[size_t(g.LX + 1 - k)]);
    // The Hermitian inverse over Re - Im with the cas kernel.
    for (int32_t c = 1; c <= g.LX; ++c) {
      double sum = 0;
      for (int32_t k = 1; k <= g.LX; ++k) {
        const double a = 2 * kPi * (c - 1) * (k - 1) / g.LX;
        sum +=
            (line[size_t(k - 1)].real() - line[size_t(k - 1)].imag()) * (std::cos(a) + std::sin(a));
      }
      // The 1/sqrt(LX) factor matches the scaling of the real inverse mode.
      x[size_t(n) * size_t(g.LX) + size_t(c - 1)] = sum / std::sqrt(double(g.LX));
    }
  }
  return x;
}

// One filter run on the grid, with the engine state the scan preparation
// would leave and the stores the entry routine would allocate.
class FilterRun : public ::testing::Test {
 protected:
  // The store bounds IS17 and IF17 start at -77 so that a test can tell whether DECON_1 wrote
  // them.
  void SetUp() override {
    ASSERT_TRUE(listing_.open("listing.txt"));
    MODULE_STORE_DIMENSIONS_mp_IS17 = -77;
    MODULE_STORE_DIMENSIONS_mp_IF17 = -77;
  }
  // The module arrays and FHT tables are global state, so they are released for the next test.
  void TearDown() override {
    release_module_array(MODULE_SCANSPEC_mp_V_SPEC);
    release_module_array(MODULE_RSTORE_mp_RSTORE);
    release_fht_tables(S_);
  }

  // Runs DECON_1 with NDATA rows of NDESTCOL values in DestImage.
  int32_t run(const Grid& g, const std::vector<cd>& V, const Filter& f, int32_t PKPIK,
              int32_t NDATA, int32_t NDESTCOL, float dest_fill = 0.0f) {
    // DECON_1 reads its sizes from the module parameters and the engine state, so every run sets
    // them afresh.
    MODULE_PARAMETERS_mp_LX = g.LX;
    MODULE_PARAMETERS_mp_LY = g.LY;
    MODULE_PARAMETERS_mp_NY = g.NY;
    S_.DX = g.DX;
    S_.DY = g.DY;
    S_.NTAILY = g.NTAILY;
    S_.IS = g.IS;
    S_.IF = g.IF;
    S_.JSS = g.JSS;
    S_.JFF = g.JFF;
    // Both stores are released first so that a second run in one test reallocates them at its own
    // grid's size.
    release_module_array(MODULE_SCANSPEC_mp_V_SPEC);
    release_module_array(MODULE_RSTORE_mp_RSTORE);
    EXPECT_TRUE(allocate_module_array(MODULE_SCANSPEC_mp_V_SPEC, V.size()));
    for (size_t n = 0; n < V.size(); ++n)
      MODULE_SCANSPEC_mp_V_SPEC[n] = std::complex<float>(float(V[n].real()), float(V[n].imag()));
    EXPECT_TRUE(
        allocate_module_array(MODULE_RSTORE_mp_RSTORE, size_t(g.JDIM()) * size_t(g.IFIN())));
    // The fill value lets a test see which destination values DECON_1 left untouched.
    dest_.assign(size_t(NDATA) * size_t(NDESTCOL), dest_fill);
    int32_t ierr = 0;
    DECON_1(S_, PKPIK, 7, f.WHEAD, f.WSHLD, f.IND, f.ITYP, f.STRIKE, f.HASTR, NDATA, NDESTCOL,
            dest_, ierr);
    return ierr;
  }

  // The listing is closed so that its file can be read back whole.
  std::vector<std::string> lines() {
    listing_.close();
    return testing::read_lines("listing.txt");
  }

  // Declared first, so it is constructed before the listing opens its file and destroyed after it.
  testing::TempDir dir_;
  RunListing listing_;
  // The engine state keeps a reference to the listing, so the listing must be declared before it.
  EngineState S_{listing_};
  std::vector<float> dest_;
};

TEST_F(FilterRun, MatchesADirectDoubleCalculationForEveryFilter) {
  const Grid g = make_grid(11);
  const std::vector<cd> V = direct_spectrum(g);
  // NDATA = 24 - 4 + 2 = 22 and NDESTCOL = 19. Grid rows 5..24 land in destination rows 1..20,
  // which leaves rows 21 and 22 and columns 13..19 outside the image.
  const int32_t NDATA = g.JFF - g.NTAILY + 2, NDESTCOL = g.LX + 3;  // room beyond the image
  for (const Filter& f : kFilters) {
    expect_no_wavenumber_on_a_switch(g, f);
    const std::vector<double> x = reference(g, V, f);
    double top = 0;
    for (double v : x) top = std::max(top, std::fabs(v));
    // The tolerance is relative to the largest reference value, so each filter is judged at its
    // own scale.
    const double tol = 1e-5 * top;
    // The sign of PKPIK is expected to leave the destination unchanged but to scale RSTORE.
    for (int32_t PKPIK : {1, -1}) {
      SCOPED_TRACE(std::string(f.what) + (PKPIK > 0 ? ", PKPIK 1" : ", PKPIK -1"));
      ASSERT_EQ(run(g, V, f, PKPIK, NDATA, NDESTCOL), 0);
      for (int32_t row = 1; row <= NDATA; ++row)
        for (int32_t c = 1; c <= NDESTCOL; ++c) {
          const float got = dest_[size_t(row - 1) * size_t(NDESTCOL) + size_t(c - 1)];
          // Destination row 1 holds grid row NTAILY + 1 = 5, which is JSS.
          const int32_t r = row + g.NTAILY;  // grid row
          if (r >= g.JSS && r <= g.JFF && c >= g.IS && c <= g.IF) {
            ASSERT_NEAR(got, x[size_t(r - g.JSS) * size_t(g.LX) + size_t(c - 1)], tol)
                << row << " " << c;
          } else {
            // Every value outside rows JSS..JFF and columns IS..IF must be exactly zero, including
            // the spare rows and columns.
            ASSERT_EQ(got, 0.0f) << row << " " << c;
          }
        }
      // RSTORE holds PKPIK times the filtered grid, depth fastest.
      for (int32_t c = 1; c <= g.IFIN(); ++c)
        for (int32_t r = 1; r <= g.JDIM(); ++r) {
          const float got =
              MODULE_RSTORE_mp_RSTORE[size_t(c - 1) * size_t(g.JDIM()) + size_t(r - 1)];
          // The store spans columns ISTART..IFIN (2..13), one column wider than IS..IF on each
          // side, and rows JSS..JFF. Everything else must be zero.
          if (r >= g.JSS && r <= g.JFF && c >= g.ISTART())
            ASSERT_NEAR(got, PKPIK * x[size_t(r - g.JSS) * size_t(g.LX) + size_t(c - 1)], tol);
          else
            ASSERT_EQ(got, 0.0f) << r << " " << c;
        }
      EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_IS17, g.IS);
      EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_IF17, g.IF);
      EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_JSS, g.JSS);
      EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_JFF, g.JFF);
      // LMAX equals LY, and LY21 = 32/2 + 1 = 17.
      EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_LMAX, 32);
      EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_ISTART, 2);
      EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_IFIN, 13);
      EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_JDIM, 28);
      EXPECT_EQ(MODULE_PARAMETERS_mp_LX21, 9);
      EXPECT_EQ(MODULE_PARAMETERS_mp_LY21, 17);
    }
  }

  // With a response of 1 everywhere the grid itself comes back.
  ASSERT_EQ(run(g, V, kAllPass, 1, NDATA, NDESTCOL), 0);
  // This is an absolute check against the raw input, so the forward and inverse scalings must
  // cancel.
  for (int32_t r = g.JSS; r <= g.JFF; ++r)
    for (int32_t c = g.IS; c <= g.IF; ++c)
      EXPECT_NEAR(dest_[size_t(r - g.NTAILY - 1) * size_t(NDESTCOL) + size_t(c - 1)],
                  g.s[size_t(r - 1) * size_t(g.LX) + size_t(c - 1)], 1e-5);
}

TEST_F(FilterRun, ListsItsSettingsAndBounds) {
  const Grid g = make_grid(3);
  const std::vector<cd> V = direct_spectrum(g);
  // De-striping with sharpening; the expected listing shows the settings and the bounds lines.
  ASSERT_EQ(run(g, V, {"", 5, 2, 0.0f, 2.0f, 0.0f, 0.0f}, -1, 40, 16), 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         " OMODE=2  PKPIK=-1  ISSAVE=0  IOUT=3",
                         " IND=2  ITYP=5  WHEAD=0.0  WSHLD=0.0",
                         " IND=2  ITYP=5  STRIKE=0.0  HASTR=2.0",
                         "",
                         "",
                         " GRADIENT IN UNITS PER  0.10000 METRES",
                         "",
                         " DX=0.015625  RX=4.0  DY=0.03125  RY=1.0",
                         " JSS=5  JFF=24  IS=3  IF=12",
                     }));
}

TEST_F(FilterRun, StrikeRefusalIsListedOnceAndWritesNothing) {
  const Grid g = make_grid(5);
  const std::vector<cd> V = direct_spectrum(g);
  // JSS is cleared first so that the check below can show it is set before the strike refusal.
  MODULE_STORE_DIMENSIONS_mp_JSS = 0;
  // A strike equal to the half-amplitude strike is refused with IERR 8.
  EXPECT_EQ(run(g, V, {"", 6, 1, 30.0f, 30.0f, 70.0f, 45.0f}, 1, 40, 16), 8);
  // The destination must keep its zero fill.
  EXPECT_EQ(std::count(dest_.begin(), dest_.end(), 0.0f), ptrdiff_t(dest_.size()));
  // The store bounds keep their sentinels, so the refusal comes before they are written.
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_IS17, -77);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_IF17, -77);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_JSS, g.JSS);
  // The DX line is already listed before the error message.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         " OMODE=2  PKPIK=1  ISSAVE=0  IOUT=3",
                         " IND=1  ITYP=6  WHEAD=70.0  WSHLD=45.0",
                         " IND=1  ITYP=6  STRIKE=30.0  HASTR=30.0",
                         " DX=0.015625  RX=4.0  DY=0.03125  RY=1.0",
                         "  ",
                         "   **** Error with strike filter parameters:",
                         "        Strike & half-amplitude strike must be different",
                         "   **** IERR=8 ****",
                     }));
}

TEST_F(FilterRun, ImageThatDoesNotFitTheDestinationIsRefusedBeforeWriting) {
  const Grid g = make_grid(9);
  const std::vector<cd> V = direct_spectrum(g);
  // JFF - NTAILY = 20 rows; together with IF = 12 columns this fits exactly.
  const int32_t rows = g.JFF - g.NTAILY;  // exactly enough rows
  struct Case {
    const char* what;
    int32_t NDATA, NDESTCOL, NTAILY;
  };
  const Case cases[] = {
      {"one row short", rows - 1, g.IF, g.NTAILY},
      {"one column short", rows, g.IF - 1, g.NTAILY},
      {"rows above the first", rows + 1, g.IF, g.JSS},
  };
  for (const auto& c : cases) {
    Grid h = g;
    h.NTAILY = c.NTAILY;
    // Each case is refused with IERR 55.
    EXPECT_EQ(run(h, V, kAllPass, 1, c.NDATA, c.NDESTCOL, 7.0f), 55) << c.what;
    // The fill of 7.0 must survive, since the refusal happens before anything is written.
    EXPECT_EQ(std::count(dest_.begin(), dest_.end(), 7.0f), ptrdiff_t(dest_.size())) << c.what;
    EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_IS17, -77) << c.what;
  }
  // Only the messages from the last case ("21 rows of 12") are checked, as the last lines of the
  // listing.
  const auto text = lines();
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text[text.size() - 3], " **** Filtered image does not fit the destination image ****");
  EXPECT_EQ(text[text.size() - 2], " **** rows 0..19, columns 3..12 into 21 rows of 12");
  EXPECT_EQ(text.back(), " **** IERR=55 ****");
  // Exactly fitting is fine.
  EXPECT_EQ(run(g, V, kAllPass, 1, rows, g.IF), 0);
}

TEST_F(FilterRun, SameBytesWithAnyNumberOfThreads) {
  Grid g = make_grid(21);
  // For this grid LX21 = 33, JDIM = max(min(91, 128), 120, 65) = 120 and IFIN = min(65, 64) = 64.
  g.LX = 64, g.LY = 128, g.NY = 120, g.NTAILY = 30, g.JSS = 31, g.JFF = 90, g.IS = 1, g.IF = 64;
  std::mt19937 gen(4);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  g.s.resize(size_t(g.NY) * size_t(g.LX));
  for (auto& v : g.s) v = u(gen);
  std::vector<cd> V(size_t(g.LY) * size_t(g.LX21()));
  // Only byte equality across thread counts is checked, so no true spectrum is needed.
  for (auto& v : V) v = cd(u(gen), u(gen));  // any spectrum will do here
  const Filter f{"", 6, 1, 33.0f, 36.0f, 70.0f, 45.0f};
  const int32_t NDATA = g.JFF - g.NTAILY, NDESTCOL = g.LX;
  const int saved = omp_get_max_threads();
  std::vector<std::vector<float>> outputs;
  // Each run appends the destination and then RSTORE, so even entries are destinations and odd
  // entries are stores. The first run, on one thread, supplies both references.
  for (int threads : {1, 2, 8, 3}) {
    omp_set_num_threads(threads);
    ASSERT_EQ(run(g, V, f, -1, NDATA, NDESTCOL), 0);
    outputs.push_back(dest_);
    const float* store = MODULE_RSTORE_mp_RSTORE;
    outputs.emplace_back(store, store + size_t(g.JDIM()) * size_t(g.IFIN()));
  }
  // The thread count is restored so that later tests run with the default.
  omp_set_num_threads(saved);
  for (size_t n = 2; n < outputs.size(); ++n)
    EXPECT_EQ(std::memcmp(outputs[n].data(), outputs[n % 2].data(), outputs[n].size() * 4), 0) << n;
}

}  // namespace
}  // namespace corvanta
