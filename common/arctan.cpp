// The argument is reduced to |x| < 7/16 about one of atan(1/2), atan(1),
// atan(3/2) and atan(inf), each split into a high and a low part, and the
// rest comes from an odd polynomial of degree 23 in two halves. Algorithm
// and coefficients are those of fdlibm's atanf:
//
// Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
// Developed at SunPro, a Sun Microsystems, Inc. business.
// Permission to use, copy, modify, and distribute this
// software is freely granted, provided that this notice
// is preserved.
//
// Every operation is a single float operation, rounded on its own (the build
// does not contract a * b + c), so the result is the same everywhere.

#include "common/arctan.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace corvanta {
namespace {

constexpr float kHigh[] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f,
                           1.5707962513e+00f};
constexpr float kLow[] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f,
                          7.5497894159e-08f};
constexpr float kPoly[] = {3.3333334327e-01f,  -2.0000000298e-01f, 1.4285714924e-01f,
                           -1.1111110449e-01f, 9.0908870101e-02f,  -7.6918758452e-02f,
                           6.6610731184e-02f,  -5.8335702866e-02f, 4.9768779427e-02f,
                           -3.6531571299e-02f, 1.6285819933e-02f};

}  // namespace

float arctan(float x) {
  int32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int32_t magnitude = bits & 0x7fffffff;
  int which;
  if (magnitude >= 0x4c000000) {  // |x| >= 2^25, or not finite
    if (magnitude > 0x7f800000) return x + x;  // NaN
    return bits > 0 ? kHigh[3] + kLow[3] : -kHigh[3] - kLow[3];
  }
  if (magnitude < 0x3ee00000) {  // |x| < 7/16
    if (magnitude < 0x31000000) return x;  // |x| < 2^-29
    which = -1;
  } else {
    x = std::fabs(x);
    if (magnitude < 0x3f300000) {  // |x| < 11/16
      which = 0;
      x = (2.0f * x - 1.0f) / (2.0f + x);
    } else if (magnitude < 0x3f980000) {  // |x| < 19/16
      which = 1;
      x = (x - 1.0f) / (x + 1.0f);
    } else if (magnitude < 0x401c0000) {  // |x| < 39/16
      which = 2;
      x = (x - 1.5f) / (1.0f + 1.5f * x);
    } else {
      which = 3;
      x = -1.0f / x;
    }
  }
  const float z = x * x;
  const float w = z * z;
  const float odd =
      z * (kPoly[0] +
           w * (kPoly[2] + w * (kPoly[4] + w * (kPoly[6] + w * (kPoly[8] + w * kPoly[10])))));
  const float even =
      w * (kPoly[1] + w * (kPoly[3] + w * (kPoly[5] + w * (kPoly[7] + w * kPoly[9]))));
  if (which < 0) return x - x * (odd + even);
  const float a = kHigh[which] - ((x * (odd + even) - kLow[which]) - x);
  return bits < 0 ? -a : a;
}

}  // namespace corvanta
