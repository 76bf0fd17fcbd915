#include "common/degree_trig.h"

#include <cmath>

namespace corvanta {

namespace {

// Quadrant index 0..3 when `degrees` is a whole multiple of 90, else -1.
int right_angle_quadrant(float degrees) {
  if (!std::isfinite(degrees)) return -1;
  const float r = std::fmod(degrees, 360.0f);  // exact
  if (std::fmod(r, 90.0f) != 0.0f) return -1;
  int q = static_cast<int>(r / 90.0f);
  return (q + 4) % 4;
}

}  // namespace

float sind(float degrees) {
  switch (right_angle_quadrant(degrees)) {
    case 0: return 0.0f;
    case 1: return 1.0f;
    case 2: return 0.0f;
    case 3: return -1.0f;
    default: return std::sin(degrees * kDegToRad);
  }
}

float cosd(float degrees) {
  switch (right_angle_quadrant(degrees)) {
    case 0: return 1.0f;
    case 1: return 0.0f;
    case 2: return -1.0f;
    case 3: return 0.0f;
    default: return std::cos(degrees * kDegToRad);
  }
}

}  // namespace corvanta
