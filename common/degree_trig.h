#pragma once
// Sine and cosine of angles in degrees, single precision. Degrees become
// radians by the factor 0.017453292; whole multiples of 90 degrees give exact
// 0, 1 and -1 so that axis-aligned geometry carries no rounding residue.

namespace corvanta {

inline constexpr float kDegToRad = 0.017453292f;

float sind(float degrees);
float cosd(float degrees);

}  // namespace corvanta
