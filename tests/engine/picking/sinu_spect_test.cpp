#include "engine/picking/sinu_spect.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "engine/conditioning/fht_fft.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/module_variables.h"
#include "engine/modules/run_listing.h"
#include "tests/engine/picking/template_reference.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::TempDir;
using testing::TemplateGrid;

// 32 columns on a transform of 128 rows of 0.01 m.
class TemplateSpectrum : public ::testing::Test {
 protected:
  static constexpr int LX = 32;
  static constexpr int LY = 128;
  static constexpr int LX21 = LX / 2 + 1;

  void SetUp() override {
    ASSERT_TRUE(listing.open("CORVANTA17.OUT"));
    testing::set_working_grid(S, LX, LY, 0.01f);
    MODULE_PARAMETERS_mp_NX = 0;
  }
  void TearDown() override {
    release_fht_tables(S);
  }
  float T(int j, int m) const { return S.T_SPEC[size_t(m - 1) * LY + size_t(j - 1)]; }
  std::vector<std::string> lines() {
    listing.close();
    return testing::read_lines("CORVANTA17.OUT");
  }

  // T_SPEC against the direct transform of the reference template, over
  // every azimuth wavenumber column or the odd-numbered ones only.
  void expect_spectrum(const TemplateGrid& g, int column_step) {
    const auto spectrum = testing::grid_spectrum(testing::template_image(g), LX, LY, LY);
    for (int m = 1; m <= LX21; m += column_step)
      for (int j = 1; j <= LY; ++j) {
        const std::complex<double> want = spectrum[size_t(m - 1) * LY + size_t(j - 1)];
        ASSERT_NEAR(std::imag(want), 0.0, 1e-9) << "template not symmetric, j=" << j << " m=" << m;
        ASSERT_NEAR(T(j, m), std::real(want), 2e-5) << "j=" << j << " m=" << m;
      }
  }

  TempDir dir;
  RunListing listing;
  EngineState S{listing};
  int32_t IERR = 0;
};

TEST_F(TemplateSpectrum, SinusoidMatchesTheDirectTransformOfItsTrace) {
  // Amplitudes from 0 rows (90 degrees) to 57 rows (10 degrees) of 0.01 m.
  for (float ca : {90.0f, 80.0f, 60.0f, 45.0f, 30.0f, 17.5f, 10.0f}) {
    SCOPED_TRACE(ca);
    float MINW = -1.0f;
    int32_t NBX = 6;
    ASSERT_TRUE(SINU_SPECT(S, 0.2f, 0, ca, 1, NBX, 0, MINW, IERR));
    EXPECT_EQ(IERR, 0);
    const TemplateGrid g = testing::sine_template(ca, 0.2f, S.DY, LX, LY);
    EXPECT_EQ(MINW, g.minw);
    expect_spectrum(g, 1);
  }
  // A plane across the hole: the single row 1, whose mean is exactly 1.
  float MINW = -1.0f;
  int32_t NBX = 7;
  ASSERT_TRUE(SINU_SPECT(S, 0.2f, 0, 90.0f, 1, NBX, 0, MINW, IERR));
  EXPECT_EQ(MINW, 1.0f);
  EXPECT_NEAR(T(1, 1), 1.0f, 1e-6f);
  EXPECT_EQ(MODULE_PARAMETERS_mp_NX, LX);
}

TEST_F(TemplateSpectrum, BreakoutMatchesTheDirectTransformOfItsBoxes) {
  struct Case {
    float length;
    int nby;  // 2 * (round(length / DY) / 2) + 1
  };
  // Below half a row the box is one row high and has no rows above row 1.
  for (const Case c : {Case{0.004f, 1}, {0.03f, 3}, {0.05f, 5}, {0.1f, 11}, {0.55f, 55}}) {
    for (int nbx : {4, 7}) {
      SCOPED_TRACE(::testing::Message() << "length " << c.length << " NBX " << nbx);
      float MINW = -1.0f;
      int32_t NBX = nbx;
      ASSERT_TRUE(SINU_SPECT(S, 0.2f, 0, c.length, -1, NBX, 0, MINW, IERR));
      EXPECT_EQ(NBX, nbx | 1);  // made odd
      EXPECT_EQ(MINW, -1.0f);   // sinusoids only
      EXPECT_NEAR(T(1, 1), 1.0f, 1e-6f);
      // The even columns carry nothing of the boxes and are not checked.
      expect_spectrum(testing::box_template(nbx | 1, c.nby, LX, LY), 2);
    }
  }
}

// Depth lines longer than the transforms take side by side go to the
// threads one pair of columns at a time, the last column with them: the same
// bits with any team, and every column the direct transform of the trace
// (taken at a few depth wavenumbers; the whole grid would be too slow).
TEST_F(TemplateSpectrum, LongDepthLinesGiveTheSameSpectrumWithAnyTeam) {
  constexpr int kLY = 16384;
  testing::set_working_grid(S, LX, kLY, 0.01f);
  const TemplateGrid g = testing::sine_template(30.0f, 0.2f, S.DY, LX, kLY);
  const int saved = omp_get_max_threads();
  std::vector<float> first;
  for (int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    std::fill(S.T_SPEC.begin(), S.T_SPEC.end(), 7.0f);
    float MINW = -1.0f;
    int32_t NBX = 6;
    ASSERT_TRUE(SINU_SPECT(S, 0.2f, 0, 30.0f, 1, NBX, 0, MINW, IERR));
    ASSERT_EQ(S.T_SPEC.size(), size_t(kLY) * LX21);
    if (first.empty())
      first.assign(S.T_SPEC.begin(), S.T_SPEC.end());
    else
      ASSERT_EQ(std::memcmp(first.data(), S.T_SPEC.data(), first.size() * sizeof(float)), 0);
  }
  omp_set_num_threads(saved);
  const double scale = 1.0 / std::sqrt(double(LX) * kLY);
  for (int m = 1; m <= LX21; ++m)
    for (int j : {1, 2, 3, 700, kLY / 2, kLY / 2 + 1, kLY - 1, kLY}) {
      double want = 0.0;  // real: the template is symmetric through its origin
      for (const auto& p : g.pixels)
        want += p.v * std::cos(2.0 * std::numbers::pi *
                               (double(p.c - 1) * (m - 1) / LX + double(p.r - 1) * (j - 1) / kLY));
      ASSERT_NEAR(first[size_t(m - 1) * kLY + size_t(j - 1)], want * scale, 5e-5)
          << "j=" << j << " m=" << m;
    }
}

TEST_F(TemplateSpectrum, TemplatesThatDoNotFitAreSkippedAndListed) {
  struct Case {
    int32_t iseq;
    float trial;
    const char* line;
  };
  const std::vector<Case> cases = {
      // 114 rows of amplitude on a grid of 128 rows.
      {1, 5.0f, " core angle =  5.00 (deg) skipped: template does not fit the grid"},
      {1, 0.0f, " core angle =  0.00 (deg) skipped: template does not fit the grid"},
      // 129 rows high.
      {-1, 1.3f, " breakout length = 1.30 (m) skipped: template does not fit the grid"},
      {-1, -0.8f, " breakout length =-0.80 (m) skipped: template does not fit the grid"},
  };
  std::fill(S.T_SPEC.begin(), S.T_SPEC.end(), 7.0f);
  for (const Case& c : cases) {
    float MINW = -1.0f;
    int32_t NBX = 7;
    EXPECT_FALSE(SINU_SPECT(S, 0.2f, 0, c.trial, c.iseq, NBX, 0, MINW, IERR));
    EXPECT_EQ(IERR, 0);
    EXPECT_EQ(MINW, -1.0f);
  }
  for (float v : S.T_SPEC) ASSERT_EQ(v, 7.0f);
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.line);
  EXPECT_EQ(lines(), expected);
}

// The address sanitizer reports an impossible allocation instead of throwing.
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(TemplateSpectrum, TemplateImageThatCannotBeObtainedIsError17) {
  // About 5e8 rows of amplitude on a grid of 2^30 rows and 2^17 columns:
  // the drawn rows alone would need far more than any address space.
  MODULE_PARAMETERS_mp_LX = 131072;
  MODULE_PARAMETERS_mp_LY = 1 << 30;
  MODULE_PARAMETERS_mp_LX21 = 65537;
  S.DY = 0.001f;
  std::fill(S.T_SPEC.begin(), S.T_SPEC.end(), 7.0f);
  float MINW = -1.0f;
  int32_t NBX = 6;
  EXPECT_FALSE(SINU_SPECT(S, 0.2f, 0, 1.2e-5f, 1, NBX, 0, MINW, IERR));
  EXPECT_EQ(IERR, 17);
  EXPECT_EQ(NBX, 6);
  EXPECT_EQ(MINW, -1.0f);
  EXPECT_EQ(MODULE_PARAMETERS_mp_NX, 0);
  ASSERT_EQ(S.T_SPEC.size(), size_t(LY) * LX21);
  for (float v : S.T_SPEC) ASSERT_EQ(v, 7.0f);
  EXPECT_EQ(lines(), (std::vector<std::string>{"  ",
                                               " **** Problem allocating arrays in subr SINU_SPECT****",
                                               " **** LX =131072  LY=1073741824 ****",
                                               " **** IERR=17 ****"}));
}
#endif

}  // namespace
}  // namespace corvanta
