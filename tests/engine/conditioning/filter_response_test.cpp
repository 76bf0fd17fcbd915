/*
 * Checks FILTER_RESPONSE, which scales one complex spectrum value by a real factor, against the
 * double-precision ReferenceFilter for each filter type. It also checks the points where the
 * factor is exactly 0, 1 or a half-amplitude value, evenness under k → -k, and the IERR=8 refusal
 * for strikes that are too close. Filter holds one filter's parameters. state_of turns them into
 * engine state through set_filter_strike, and respond runs the response on one value with a
 * listing that is never opened.
 */
#include "engine/conditioning/filter_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/conditioning/reference_filter.h"
#include "tests/support/temp_dir.h"

namespace corvanta {
namespace {

using testing::TempDir;

// In the case labels, ITYP 5 goes with the notch filters, 6 with the high cut, 0 with no strike
// filter, and IND 2 with sharpening.
struct Filter {
  float STRIKE = 0.0f;
  float HASTR = 0.0f;
  float KH = 0.0f;
  float KS = 0.0f;
  float h = 0.0025f;
  int32_t ITYP = 0;
  int32_t IND = 1;
};

const Filter kDestripe{0.0f, 2.0f, 0.0f, 0.0f, 0.0025f, 5, 1};
const Filter kUnscore{90.0f, 92.29f, 0.0f, 0.0f, 0.0025f, 5, 1};
const Filter kHighCut{90.0f, 92.0f, 10.0f, 20.0f, 0.0025f, 6, 1};
const Filter kSharpen{0.0f, 0.0f, 0.0f, 0.0f, 0.0025f, 0, 2};

// The strike pair goes through set_filter_strike and is not assigned directly. KH and KS are
// copied, and h becomes CONT_HEIGHT.
FilterResponseState state_of(const Filter& f) {
  FilterResponseState F;
  set_filter_strike(F, f.STRIKE, f.HASTR);
  F.KH = f.KH;
  F.KS = f.KS;
  F.CONT_HEIGHT = f.h;
  return F;
}

// Builds the expected real factor from the same parameters, in double precision.
double expected_factor(const Filter& f, double kx, double ky) {
  return testing::ReferenceFilter{f.ITYP, f.IND, f.STRIKE, f.HASTR, f.KH, f.KS, f.h}(kx, ky);
}

// Filters v in place on a copy. ierr carries the refusal code back, and nothing is written because
// none is never opened.
std::complex<float> respond(const Filter& f, float kx, float ky, std::complex<float> v,
                            int32_t& ierr) {
  RunListing none;
  FILTER_RESPONSE(state_of(f), kx, ky, v, f.IND, f.ITYP, ierr, none);
  return v;
}

TEST(FilterResponse, FactorsOfEveryFilterType) {
  const float deg = 3.14159265f / 180.0f;
  struct Case {
    const char* what;
    Filter f;
    float kx, ky;
  };
  // Each point is chosen where the answer is known. kx = 0 lies across depth, where the notch
  // passes. ky = 0 lies along depth, where it stops. A direction 2 degrees off the strike gives
  // half amplitude.
  const Case cases[] = {
      {"de-striping, a stripe along depth", kDestripe, 37.5f, 0.0f},
      {"de-striping, a band across depth", kDestripe, 0.0f, 12.3f},
      {"de-striping, the origin", kDestripe, 0.0f, 0.0f},
      {"de-striping, half amplitude", kDestripe, 40.0f, -40.0f * std::tan(2.0f * deg)},
      {"de-striping, oblique", kDestripe, 30.0f, -3.0f},
      {"unscoring, a band across depth", kUnscore, 0.0f, 12.3f},
      {"unscoring, a negative band", kUnscore, 0.0f, -50.0f},
      {"unscoring, a stripe along depth", kUnscore, 25.0f, 0.0f},
      {"high cut below the cut-off, on the notch", kHighCut, 0.0f, 9.9f},
      {"high cut below the cut-off, oblique", kHighCut, 7.0f, -7.0f},
      {"high cut above, far from the strike", kHighCut, 40.0f, 0.5f},
      {"high cut above, on the half-amplitude strike and shoulder", kHighCut,
       20.0f * std::sin(2.0f * deg), 20.0f * std::cos(2.0f * deg)},
      {"high cut above, near the strike", kHighCut, 1.0f, 15.0f},
      {"sharpening, origin", kSharpen, 0.0f, 0.0f},
      {"sharpening, peak", kSharpen, 0.0f, 1.0f / (6.2831853f * 0.0025f)},
      {"sharpening, high", kSharpen, 150.0f, -120.0f},
      {"de-striping and sharpening", {0.0f, 2.0f, 0.0f, 0.0f, 0.0025f, 5, 2}, 30.0f, -1.0f},
  };
  for (const auto& c : cases) {
    int32_t ierr = 0;
    // Unequal real and imaginary parts show any phase change or any factor that differs between
    // the two parts.
    const std::complex<float> v{3.0f, -2.0f};
    const std::complex<float> out = respond(c.f, c.kx, c.ky, v, ierr);
    EXPECT_EQ(ierr, 0) << c.what;
    const double want = expected_factor(c.f, c.kx, c.ky);
    // The tolerance is absolute 1e-6 plus relative 1e-5. For want = 0.5 that is 6e-6, then scaled
    // by the part's magnitude of 3 or 2.
    const double tol = 1e-6 + 1e-5 * std::fabs(want);
    EXPECT_NEAR(out.real(), 3.0 * want, 3.0 * tol) << c.what;
    EXPECT_NEAR(out.imag(), -2.0 * want, 2.0 * tol) << c.what;
    // One real factor for both parts.
    EXPECT_FLOAT_EQ(out.real() * -2.0f, out.imag() * 3.0f) << c.what;
  }

  // Where the notch is exactly 0 or exactly 1, so is the result.
  int32_t ierr = 0;
  // The stripe along depth is removed, while the band across depth and the origin pass unchanged.
  EXPECT_EQ(respond(kDestripe, 37.5f, 0.0f, {3, -2}, ierr), std::complex<float>(0, 0));
  EXPECT_EQ(respond(kDestripe, 0.0f, 12.3f, {3, -2}, ierr), std::complex<float>(3, -2));
  EXPECT_EQ(respond(kDestripe, 0.0f, 0.0f, {3, -2}, ierr), std::complex<float>(3, -2));
  // Unscoring removes a band across depth, and the high cut passes values below KH = 10 and values
  // far from the strike.
  EXPECT_EQ(respond(kUnscore, 0.0f, -50.0f, {3, -2}, ierr), std::complex<float>(0, 0));
  EXPECT_EQ(respond(kHighCut, 0.0f, 9.9f, {3, -2}, ierr), std::complex<float>(3, -2));
  EXPECT_EQ(respond(kHighCut, 40.0f, 0.5f, {3, -2}, ierr), std::complex<float>(3, -2));

  // The half-amplitude constants: the notch and the shoulder each pass 1/2.
  const float k = 40.0f;
  const std::complex<float> half = respond(kDestripe, k, -k * std::tan(2.0f * deg), {1, 0}, ierr);
  EXPECT_NEAR(half.real(), 0.5, 1e-4);
  // At |k| = 20 = KS and 2 degrees off the strike, notch and shoulder each give 0.5, so the
  // product is 0.25.
  const std::complex<float> quarter =
      respond(kHighCut, 20.0f * std::sin(2.0f * deg), 20.0f * std::cos(2.0f * deg), {1, 0}, ierr);
  EXPECT_NEAR(quarter.real(), 0.25, 1e-4);
}

TEST(FilterResponse, EqualCutOffAndShoulderCutHard) {
  // With KH = KS = 10 there is no shoulder. |k| just above 10 is cut to exactly 0, and just below
  // it passes exactly.
  const Filter hard{90.0f, 92.0f, 10.0f, 10.0f, 0.0025f, 6, 1};
  int32_t ierr = 0;
  EXPECT_EQ(respond(hard, 1.0f, 10.5f, {3, -2}, ierr), std::complex<float>(0, 0));
  EXPECT_EQ(respond(hard, 1.0f, 9.5f, {3, -2}, ierr), std::complex<float>(3, -2));
  EXPECT_EQ(ierr, 0);
}

TEST(FilterResponse, EvenUnderReversedWavenumber) {
  // F(kx, ky) = F(-kx, -ky) keeps the spectrum of a real image Hermitian.
  std::mt19937 gen(7);
  // Fixed seed 7, so the same 500 points are drawn for each filter on every run.
  std::uniform_real_distribution<float> k(-250.0f, 250.0f);
  const Filter filters[] = {
      kDestripe, kUnscore, kHighCut, kSharpen, {33.0f, 35.5f, 50.0f, 80.0f, 0.0025f, 6, 1}};
  for (const auto& f : filters)
    for (int n = 0; n < 500; ++n) {
      const float kx = k(gen);
      // Every fifth point has ky = 0, where the notch factor is exactly 0.
      const float ky = n % 5 == 0 ? 0.0f : k(gen);
      int32_t ierr = 0;
      // Exact equality: the factor for -k must match bit for bit, not just within a tolerance.
      EXPECT_EQ(respond(f, kx, ky, {1.5f, 0.25f}, ierr), respond(f, -kx, -ky, {1.5f, 0.25f}, ierr))
          << kx << " " << ky;
    }
}

TEST(FilterResponse, StrikeTooCloseToHalfAmplitudeStrikeIsRefused) {
  struct Case {
    float STRIKE, HASTR;
    int32_t ITYP, IND;
    bool refused;
  };
  // 90.001f - 90 is 0.00099945 in single precision: within 0.001.
  const Case cases[] = {
      {90.0f, 90.001f, 5, 1, true},  {30.0f, 30.0f, 6, 1, true}, {0.0f, 0.0f, 5, 2, true},
      {90.0f, 90.002f, 5, 1, false}, {0.0f, 0.0f, 0, 2, false},
  };
  for (const auto& c : cases) {
    // A fresh directory for each case, so listing.txt holds only this case's lines.
    TempDir dir;
    int32_t ierr = 0;
    {
      RunListing listing;
      ASSERT_TRUE(listing.open("listing.txt"));
      Filter f{c.STRIKE, c.HASTR, 100.0f, 50.0f, 0.0025f, c.ITYP, c.IND};
      std::complex<float> v{3.0f, -2.0f};
      FILTER_RESPONSE(state_of(f), 0.0f, 0.0f, v, c.IND, c.ITYP, ierr, listing);
      if (c.refused) {
        // A refused call leaves the value unchanged.
        EXPECT_EQ(v, std::complex<float>(3.0f, -2.0f));
      }
    }
    const auto lines = testing::read_lines("listing.txt");
    if (c.refused) {
      EXPECT_EQ(ierr, 8);
      EXPECT_EQ(lines, (std::vector<std::string>{
                           "  ", "   **** Error with strike filter parameters:",
                           "        Strike & half-amplitude strike must be different",
                           "   **** IERR=8 ****"}));
    } else {
      EXPECT_EQ(ierr, 0);
      // An accepted call writes nothing to the listing.
      EXPECT_TRUE(lines.empty());
    }
  }
}

}  // namespace
}  // namespace corvanta
