#include "engine/conditioning/filter_response.h"

#include <cmath>

#include "common/arctan.h"
#include "common/degree_trig.h"

namespace corvanta {
namespace {

constexpr float kPi = 3.14159274f;
constexpr float kTwoPi = 6.28318548f;
// sqrt(ln 2 / pi): the Gaussian exp(-pi (0.4697 x)^2) is 1/2 at x = 1.
constexpr float kHalfAmplitude = 0.4697f;

// |x| * 1e8 rounded to the nearest integer is not 0. Compared in floating
// point: the product exceeds the int32 range for almost every wavenumber.
bool rounds_away_from_zero(float x) { return std::fabs(x) * 1.0e8f >= 0.5f; }

// exp(-pi x^2). Far out on the Gaussian the exponential is below half the
// smallest subnormal and rounds to 0; giving that 0 directly spares the
// library's slow underflow path, which most wavenumbers would take.
float gaussian(float x) {
  const float y = -kPi * (x * x);
  return y < -110.0f ? 0.0f : std::exp(y);
}

}  // namespace

void set_filter_strike(FilterResponseState& F, float STRIKE, float HASTR) {
  F.STRIKE = STRIKE;
  F.HASTR = HASTR;
  F.SIN_STRIKE = sind(STRIKE);
  F.COS_STRIKE = cosd(STRIKE);
}

bool strike_parameters_refused(const FilterResponseState& F, int32_t ITYP) {
  return (ITYP == 5 || ITYP == 6) && std::fabs(F.STRIKE - F.HASTR) <= 0.001f;
}

void refuse_strike_parameters(RunListing& listing, int32_t& IERR) {
  listing.blank();
  listing.ff("  **** Error with strike filter parameters:");
  listing.ff("       Strike & half-amplitude strike must be different");
  listing.ff("  **** IERR=8 ****");
  IERR = 8;
}

void FILTER_RESPONSE(const FilterResponseState& F, float kx, float ky, std::complex<float>& V,
                     int32_t IND, int32_t ITYP, int32_t& IERR, RunListing& listing) {
  const float r2 = kx * kx + ky * ky;
  const float r = std::sqrt(r2 + 1.0e-14f);

  if (ITYP == 5 || ITYP == 6) {
    if (strike_parameters_refused(F, ITYP)) {
      refuse_strike_parameters(listing, IERR);
      return;
    }
    const float width = std::fabs(F.STRIKE - F.HASTR);
    const float t = kx * F.COS_STRIKE - ky * F.SIN_STRIKE;
    const float u = kx * F.SIN_STRIKE + ky * F.COS_STRIKE;
    float N = 1.0f;  // the origin has no direction: no notch
    if (rounds_away_from_zero(t) || rounds_away_from_zero(u)) {
      const float theta = rounds_away_from_zero(t) ? arctan(-u / t) / F.DEGREE : 90.0f;
      N = 1.0f - gaussian(kHalfAmplitude * theta / width);
    }
    if (ITYP == 5) {
      V *= N;
    } else if (r > F.KH) {
      if (N <= 0.99999f) {
        // Equal cut-off and shoulder: a zero-width shoulder, i.e. a hard cut.
        const float shoulder = std::fabs(F.KH - F.KS);
        float G = 0.0f;
        if (shoulder != 0.0f) G = gaussian(kHalfAmplitude * (r - F.KH) / shoulder);
        V *= N * G;
      } else {
        V *= N;
      }
    }
  }

  if (IND == 2) V *= 0.62831855f * r * std::exp(-kTwoPi * r * F.CONT_HEIGHT);
}

}  // namespace corvanta
