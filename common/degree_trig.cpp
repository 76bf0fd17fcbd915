#include "common/degree_trig.h"

#include <cmath>

namespace corvanta {

// Both functions fold the angle into [0, 90] with exact float subtractions
// before converting it, so that sind(a) == sind(180 - a) == -sind(-a) hold
// exactly. Drawn sinusoids then stay exactly symmetric about their quarter-turn
// column, which the template spectra rely on.

float sind(float degrees) {
  float r = std::fmod(degrees, 360.0f);  // exact
  float sign = 1.0f;
  if (r < 0.0f) {
    r = -r;
    sign = -1.0f;
  }
  if (r > 180.0f) {
    r -= 180.0f;
    sign = -sign;
  }
  if (r > 90.0f) r = 180.0f - r;
  if (r == 0.0f) return 0.0f;
  if (r == 90.0f) return sign;
  return sign * std::sin(r * kDegToRad);
}

float cosd(float degrees) {
  float r = std::fabs(std::fmod(degrees, 360.0f));
  if (r > 180.0f) r = 360.0f - r;
  float sign = 1.0f;
  if (r > 90.0f) {
    r = 180.0f - r;
    sign = -1.0f;
  }
  if (r == 90.0f) return 0.0f;
  if (r == 0.0f) return sign;
  return sign * std::cos(r * kDegToRad);
}

}  // namespace corvanta
