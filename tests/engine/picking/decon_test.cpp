/*
 * Tests DECON, which multiplies the scan spectrum in V_SPEC by the template spectrum in S.T_SPEC
 * and transforms the product back along depth and azimuth. The response, times the polarity, goes
 * into RSTORE and is copied into TSTORE. The TemplateResponse fixture fills a 50-row, 32-column
 * grid with seeded noise, puts its direct spectrum in V_SPEC and allocates both stores. Each test
 * sets T_SPEC, either from a direct reference template or through SINU_SPECT, and then calls
 * DECON. Responses are checked against a direct correlation over rows JSS..JFF, against zeros
 * outside them, and bit for bit against a line-at-a-time transform.
 */
#include "engine/picking/decon.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/conditioning/fht_fft.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/module_variables.h"
#include "engine/modules/run_listing.h"
#include "engine/picking/sinu_spect.h"
#include "tests/engine/conditioning/previous_fht.h"
#include "tests/engine/picking/template_reference.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::TempDir;
using testing::TemplateGrid;

// A grid of 50 rows (data rows 6..44) and 32 columns on a 64-row transform,
// filled with seeded noise, with its spectrum computed directly.
class TemplateResponse : public ::testing::Test {
 protected:
  static constexpr int LX = 32;
  static constexpr int LY = 64;
  static constexpr int NY = 50;
  // 17 columns cover wavenumbers 0..16 of a 32-column real line; the line-at-a-time test rebuilds
  // the other 15 by conjugate symmetry.
  static constexpr int LX21 = LX / 2 + 1;
  // With JFF 44: min(45, 64) = 45, NY = 50 and 64/2 + 1 = 33, so 50; DECON must report the same
  // value.
  static constexpr int JDIM = 50;  // max(min(JFF + 1, LY), NY, LY/2 + 1)

  void SetUp() override {
    ASSERT_TRUE(listing.open("CORVANTA17.OUT"));
    testing::set_working_grid(S, LX, LY, 0.01f);
    MODULE_PARAMETERS_mp_NY = NY;
    S.IS = 1;
    S.IF = LX;
    // Data rows 6..44 of the 50; expect_response requires exact zeros in rows 1, 5, 45 and 50
    // around them.
    S.JSS = 6;
    S.JFF = 44;

    // A fixed seed gives the same noise on every run, so a failure at a given row and column
    // repeats.
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    grid.resize(size_t(NY) * LX);
    for (double& v : grid) v = u(rng);
    const auto spectrum = testing::grid_spectrum(grid, LX, NY, LY);
    ASSERT_TRUE(allocate_module_array(MODULE_SCANSPEC_mp_V_SPEC, spectrum.size()));
    for (size_t k = 0; k < spectrum.size(); ++k)
      MODULE_SCANSPEC_mp_V_SPEC[k] = std::complex<float>(spectrum[k]);
    ASSERT_TRUE(allocate_module_array(MODULE_RSTORE_mp_RSTORE, size_t(JDIM) * LX));
    ASSERT_TRUE(allocate_module_array(MODULE_TSTORE_mp_TSTORE, size_t(JDIM) * LX));
  }
  void TearDown() override {
    release_module_array(MODULE_SCANSPEC_mp_V_SPEC);
    release_module_array(MODULE_RSTORE_mp_RSTORE);
    release_module_array(MODULE_TSTORE_mp_TSTORE);
    // The FHT tables set up in S are released as well, so no test starts from another test's
    // tables.
    release_fht_tables(S);
  }

  // Column-major with 1-based row J and column i: R(6, 1) reads element 5 and R(1, 2) element 50.
  float R(int J, int i) const { return MODULE_RSTORE_mp_RSTORE[size_t(i - 1) * JDIM + (J - 1)]; }
  // T_SPEC from the direct transform of a reference template.
  void set_template_spectrum(const TemplateGrid& g) {
    // The template image spans all 64 transform rows; only the real part of its spectrum is kept,
    // since T_SPEC holds floats.
    const auto spectrum = testing::grid_spectrum(testing::template_image(g), LX, LY, LY);
    for (size_t k = 0; k < spectrum.size(); ++k) S.T_SPEC[k] = float(std::real(spectrum[k]));
  }
  // Data rows must match the direct correlation within 2e-5, the bordering rows must be exactly
  // zero, and TSTORE must equal RSTORE byte for byte.
  void expect_response(const TemplateGrid& g, int32_t pkpik) {
    for (int J = S.JSS; J <= S.JFF; ++J)
      for (int i = 1; i <= LX; ++i)
        ASSERT_NEAR(R(J, i), pkpik * testing::correlate(g, grid, NY, i, J), 2e-5)
            << "row " << J << " column " << i;
    for (int i = 1; i <= LX; ++i)
      for (int J : {1, S.JSS - 1, S.JFF + 1, JDIM}) ASSERT_EQ(R(J, i), 0.0f);
    EXPECT_EQ(std::memcmp(MODULE_RSTORE_mp_RSTORE, MODULE_TSTORE_mp_TSTORE,
                          sizeof(float) * JDIM * LX),
              0);
  }

  TempDir dir;
  RunListing listing;
  EngineState S{listing};
  std::vector<double> grid;
  int32_t IERR = 0;
};

// The breakout response leaves out azimuth wavenumber 0, which takes each
// row's mean over all columns off the template.
TemplateGrid without_row_means(const TemplateGrid& g) {
  // Summing per cell lets a template that lists one cell twice still count its full value.
  std::map<int, double> row_sum;
  std::map<std::pair<int, int>, double> cells;
  for (const auto& p : g.pixels) {
    row_sum[p.r] += p.v;
    cells[{p.c, p.r}] += p.v;
  }
  TemplateGrid out = g;
  out.pixels.clear();
  // A lone pixel of 1 in a row becomes 1 - 1/32 = 0.96875 there and -0.03125 in the other 31
  // columns; rows without pixels already have mean 0.
  for (const auto& [r, sum] : row_sum)
    for (int c = 1; c <= g.LX; ++c) out.pixels.push_back({c, r, cells[{c, r}] - sum / g.LX});
  return out;
}

TEST_F(TemplateResponse, SinusoidResponseIsTheMeanAlongTheTrace) {
  for (const auto& [ca, pkpik] : {std::pair{45.0f, 1}, {60.0f, -1}, {89.0f, 1}, {75.0f, 1}}) {
    SCOPED_TRACE(ca);
    const TemplateGrid g = testing::sine_template(ca, 0.2f, S.DY, LX, LY);
    set_template_spectrum(g);
    DECON(S, ca, pkpik, 1, IERR);
    EXPECT_EQ(IERR, 0);
    expect_response(g, pkpik);
  }
  // The store dimensions set by DECON must agree with the fixture: LMAX 64, columns 1..32, JDIM 50
  // and data rows 6..44.
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_LMAX, LY);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_ISTART, 1);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_IFIN, LX);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_JDIM, JDIM);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_JSS, 6);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_JFF, 44);
  EXPECT_EQ(MODULE_PARAMETERS_mp_LY21, LY / 2 + 1);
}

TEST_F(TemplateResponse, FlatPlanesGiveNoResponse) {
  set_template_spectrum(testing::sine_template(90.0f, 0.2f, S.DY, LX, LY));
  for (float trial : {89.9f, 90.0f}) {
    // Prefilled with 3 so that rows DECON leaves alone can be told from rows it zeroes.
    std::fill_n(MODULE_RSTORE_mp_RSTORE, JDIM * LX, 3.0f);
    DECON(S, trial, 1, 1, IERR);
    for (int i = 0; i < JDIM * LX; ++i) {
      // i % JDIM is the 0-based row, so 5..43 are rows 6..44; for example, i = 55 is row 6 of
      // column 2.
      const bool data_row = i % JDIM >= S.JSS - 1 && i % JDIM < S.JFF;
      // TSTORE is never filled with 3 here, so 3.0 outside the data rows shows that all of RSTORE
      // is copied into it.
      ASSERT_EQ(MODULE_TSTORE_mp_TSTORE[i], data_row ? 0.0f : 3.0f) << trial << " " << i;
    }
  }
}

TEST_F(TemplateResponse, BreakoutResponseIsTheBoxMeanLessTheRowMean) {
  // Neither the even columns nor column 1 of either spectrum may be read.
  for (const auto& [nbx, nby] : {std::pair{5, 3}, {7, 1}, {3, 9}}) {
    SCOPED_TRACE(::testing::Message() << nbx << " x " << nby);
    const TemplateGrid g = testing::box_template(nbx, nby, LX, LY);
    set_template_spectrum(g);
    // m = 1 is wavenumber 0; these columns and m = 2, 4, ..., 16 get values varying with j, so
    // reading any of them would show in R.
    for (int m = 1; m <= LX21; ++m)
      if (m == 1 || m % 2 == 0)
        for (int j = 0; j < LY; ++j) {
          S.T_SPEC[size_t(m - 1) * LY + j] = 1.0e3f * float(j % 7 + 1);
          MODULE_SCANSPEC_mp_V_SPEC[size_t(m - 1) * LY + j] = {-3.0e2f * float(j % 5), 2.0e2f};
        }
    DECON(S, 0.0f, -1, -1, IERR);
    EXPECT_EQ(IERR, 0);
    expect_response(without_row_means(g), -1);
  }
}

// The address sanitizer reports an impossible allocation instead of throwing.
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(TemplateResponse, WorkArrayThatCannotBeObtainedIsError19) {
  MODULE_PARAMETERS_mp_LX = 131072;  // 65537 columns of 2^31 - 1 rows
  MODULE_PARAMETERS_mp_NY = 2147483647;
  // With JFF -1, min(JFF + 1, LY) is 0, so JDIM comes out as NY = 2^31 - 1 and the work array
  // cannot be obtained.
  MODULE_STORE_DIMENSIONS_mp_JSS = -1;
  MODULE_STORE_DIMENSIONS_mp_JFF = -1;
  S.IF = 131072;
  DECON(S, 45.0f, 1, 1, IERR);
  EXPECT_EQ(IERR, 19);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_LMAX, 131072);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_IFIN, 131072);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_JDIM, 2147483647);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_JSS, -1);
  EXPECT_EQ(MODULE_STORE_DIMENSIONS_mp_JFF, -1);
  // The fixture's stores stay all zero, because nothing is written when the allocation fails.
  for (int i = 0; i < JDIM * LX; ++i) {
    ASSERT_EQ(MODULE_RSTORE_mp_RSTORE[i], 0.0f);
    ASSERT_EQ(MODULE_TSTORE_mp_TSTORE[i], 0.0f);
  }
  // Closed first so that every listing line is written before it is read back.
  listing.close();
  EXPECT_EQ(testing::read_lines("CORVANTA17.OUT"),
            (std::vector<std::string>{"  ", " **** Problem allocating arrays in subr DECON ****",
                                      " **** JDIM =2147483647  IFIN=131072 ****",
                                      " **** IERR=19 ****"}));
}
#endif

// The template spectrum and the response come out the same bytes whatever
// the number of threads.
TEST_F(TemplateResponse, SameResultsWithAnyNumberOfThreads) {
  for (const auto& [iseq, trial] : {std::pair{1, 30.0f}, {-1, 0.07f}}) {
    std::vector<std::vector<float>> spectra, responses;
    for (int threads : {1, 3, 8}) {
      omp_set_num_threads(threads);
      int32_t NBX = 5;
      float MINW = 0.0f;
      ASSERT_TRUE(SINU_SPECT(S, 0.2f, 0, trial, iseq, NBX, 0, MINW, IERR));
      DECON(S, trial, 1, iseq, IERR);
      ASSERT_EQ(IERR, 0);
      spectra.emplace_back(S.T_SPEC.begin(), S.T_SPEC.end());
      responses.emplace_back(MODULE_RSTORE_mp_RSTORE, MODULE_RSTORE_mp_RSTORE + JDIM * LX);
    }
    omp_set_num_threads(omp_get_num_procs());
    for (size_t k = 1; k < spectra.size(); ++k) {
      EXPECT_EQ(spectra[0], spectra[k]) << iseq;
      EXPECT_EQ(responses[0], responses[k]) << iseq;
    }
    // The chain through the fast template spectrum gives the direct response.
    const TemplateGrid g = iseq == 1 ? testing::sine_template(trial, 0.2f, S.DY, LX, LY)
                                     : without_row_means(testing::box_template(5, 7, LX, LY));
    expect_response(g, 1);
  }
}

// The response holds, bit for bit, what the steps give done one line at a
// time with the one-value-at-a-time transform: each wavenumber column's
// product transformed back along depth, each data row rebuilt as a
// Hermitian line and transformed back along azimuth, times the polarity.
TEST_F(TemplateResponse, BitsOfTheStepsOneLineAtATime) {
  // Rounded base-2 logarithm: 64 gives 6 and 32 gives 5.
  const auto log2 = [](int n) { return int32_t(std::lround(std::log2(double(n)))); };
  for (const auto& [iseq, trial, pkpik] : {std::tuple{1, 30.0f, -1}, {-1, 0.07f, 1}}) {
    int32_t NBX = 5;
    float MINW = 0.0f;
    ASSERT_TRUE(SINU_SPECT(S, 0.2f, 0, trial, iseq, NBX, 0, MINW, IERR));
    DECON(S, trial, pkpik, iseq, IERR);
    ASSERT_EQ(IERR, 0);

    namespace prev = testing::previous;
    const prev::Tables depth{S.FHT_NSQ, MODULE_FHT_mp_A9, MODULE_FHT_mp_T9, MODULE_FHT_mp_S9};
    const prev::Tables azimuth{S.HARTLEY_NSQ, MODULE_HARTLEY_mp_A9, MODULE_HARTLEY_mp_T9,
                               MODULE_HARTLEY_mp_S9};
    std::vector<std::vector<std::complex<float>>> columns(LX21 + 1);
    for (int m = 1; m <= LX21; ++m) {
      std::vector<std::complex<float>>& x = columns[size_t(m)];
      x.assign(LY, {0.0f, 0.0f});
      // Left at zero for breakouts, as DECON must leave out wavenumber 0 and the even columns.
      if (iseq == -1 && (m == 1 || m % 2 == 0)) continue;
      for (int j = 0; j < LY; ++j)
        x[size_t(j)] = MODULE_SCANSPEC_mp_V_SPEC[size_t(m - 1) * LY + j] *
                       S.T_SPEC[size_t(m - 1) * LY + j];
      prev::transform_line(depth, LY, log2(LY), x, 2);
    }
    for (int J = S.JSS; J <= S.JFF; ++J) {
      std::vector<std::complex<float>> y(LX);
      y[0] = columns[1][size_t(J - 1)];
      // The loop runs downward, so the last pair is k = 17: y[16] is written and then replaced by
      // its own conjugate, the Nyquist entry.
      for (int k = LX21; k >= 2; --k) {
        y[size_t(k - 1)] = columns[size_t(k)][size_t(J - 1)];
        y[size_t(LX + 1 - k)] = std::conj(y[size_t(k - 1)]);
      }
      prev::transform_line(azimuth, LX, log2(LX), y, 1);
      for (int i = 1; i <= LX; ++i) {
        const float want = y[size_t(i - 1)].real() * static_cast<float>(pkpik);
        const float got = R(J, i);
        // Compared with memcmp, so even a last-bit difference or a differing sign of zero fails.
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << "ISEQ " << iseq << " row " << J << " column " << i;
      }
    }
    EXPECT_EQ(std::memcmp(MODULE_RSTORE_mp_RSTORE, MODULE_TSTORE_mp_TSTORE,
                          sizeof(float) * JDIM * LX),
              0);
  }
}

}  // namespace
}  // namespace corvanta
