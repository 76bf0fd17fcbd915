#pragma once
// Loading and unloading of the transforms that run eight values to an
// operation (fht_core_lanes.h), value by value as the one-line transform
// does it: the rules per MODE, for a float or a vector of them, and for the
// pairs (WR, WI) of the complex forms; with the lane moves that the forms
// gathering several lines share. Each kernel's file takes them as its own,
// as those of fht_lane_stages.h.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/modules/lanes.h"

namespace corvanta {
namespace {

LANES_INLINE V8 join(V4 lo, V4 hi) {
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
LANES_INLINE V4 low_half(V8 v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
LANES_INLINE V4 high_half(V8 v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }

// ---------------------------------------------------------------------------
// V is a float or a vector; x is the value at index i, y the one at N - i.

// MODE 2: value i of the Hartley spectra of the real and the imaginary part
// of the inverse, from DATA at i and N - i; h = N/2.
template <class V>
LANES_INLINE void inverse_hartley_value(int32_t i, int32_t h, V xr, V xi, V yr, V yi, V& wr,
                                        V& wi) {
  if (i == 0) {
    wr = xr;
    wi = xi;
  } else if (i < h) {  // i = k, N - i = m
    const V sr = (xr + yr) / 2.0f;
    const V si = (xi + yi) / 2.0f;
    const V dr = (xr - yr) / 2.0f;
    const V di = (xi - yi) / 2.0f;
    wr = sr - di;
    wi = si + dr;
  } else {  // i = m, N - i = k; at i = h both, the later writes standing
    const V sr = (yr + xr) / 2.0f;
    const V si = (yi + xi) / 2.0f;
    const V dr = (yr - xr) / 2.0f;
    const V di = (yi - xi) / 2.0f;
    wr = sr + di;
    wi = si - dr;
  }
}

// Division by s = sqrt(N) (float). For N an even power of two s is itself a
// power of two, so 1/s is exact and the product by it is the quotient bit
// for bit; only then is it multiplied.
template <class V>
struct BySqrtN {
  V s, inverse;
  bool exact;
  LANES_INLINE V operator()(V x) const { return exact ? x * inverse : x / s; }
};

template <class V>
LANES_INLINE BySqrtN<V> by_sqrt_n(int32_t N) {
  const float s = std::sqrt(static_cast<float>(N));
  const bool even_power = (__builtin_ctz(static_cast<uint32_t>(N)) & 1) == 0;
  if constexpr (std::is_same_v<V, float>)
    return {s, 1.0f / s, even_power};
  else
    return {splat(s), splat(1.0f / s), even_power};
}

// DATA(i) from the Hartley lines: x, y of WR and xi, yi of WI at i and N - i;
// s divides by sqrt(N), c = 0.5/sqrt(N), h = N/2.
template <int MODE, class V>
LANES_INLINE void unload_value(int32_t i, int32_t h, V x, V y, V xi, V yi, const BySqrtN<V>& s,
                               V c, V& re,
                               V& im) {
  const V zero{};
  switch (MODE) {
    case -3:
      if (i == 0 || i == h) {
        re = zero;
        im = s(x);
      } else if (i < h) {
        const V D = x - y;
        const V P = x + y;
        re = D * c;
        im = P * c;
      } else {
        const V D = y - x;
        const V P = y + x;
        re = -D * c;
        im = P * c;
      }
      break;
    case -1:
      if (i == 0) {
        re = s(x);
        im = zero;
      } else if (i < h) {
        re = (x + y) * c;
        im = (y - x) * c;
      } else {  // the conjugate of value N - i; at h it overwrites the value itself
        re = (y + x) * c;
        im = -((x - y) * c);
      }
      break;
    case 1:
      re = s(x);
      im = zero;
      break;
    case -2:
      if (i == 0) {
        re = s(x);
        im = zero + s(xi);
      } else if (i < h) {
        re = ((x + y) + (xi - yi)) * c;
        im = ((y - x) + (xi + yi)) * c;
      } else if (i == h) {
        re = (x + x) * c;
        im = ((x - x) + 2.0f * xi) * c;
      } else {
        re = ((y + x) - (yi - xi)) * c;
        im = ((y - x) + (yi + xi)) * c;
      }
      break;
    case 2:
      re = s(x);
      im = s(zero + xi);
      break;
    default:
      break;
  }
}

// WR (and WI) value of a one-pass MODE from DATA value (re, im).
template <int MODE, class V>
LANES_INLINE void load_value(V re, V im, V& wr, V& wi) {
  switch (MODE) {
    case -3:
      wr = im;
      break;
    case -1:
      wr = re;
      break;
    case 1:
      wr = re - im;
      break;
    case -2:
      wr = re;
      wi = im;
      break;
    default:
      break;
  }
}

template <int MODE>
constexpr bool kTwoLines = MODE == -2 || MODE == 2;

// The groups [0, 8) and [N/2, N/2 + 8) hold the values with rules of their
// own and go value by value; in every other group all values follow one rule.
LANES_INLINE bool regular_group(int32_t i0, int32_t h) { return i0 != 0 && i0 != h; }

// ---------------------------------------------------------------------------
// The complex forms hold each value as the pair (WR, WI) in neighbouring
// lanes, as a complex line holds (Re, Im).

// Even lanes from a, odd lanes from b.
LANES_INLINE V8 even_odd(V8 a, V8 b) {
  return __builtin_shufflevector(a, b, 0, 9, 2, 11, 4, 13, 6, 15);
}
// The two parts of every value exchanged.
LANES_INLINE V8 swap_parts(V8 v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6); }

// MODE 2: value i of the Hartley spectra of the real and the imaginary part
// of the inverse (as inverse_hartley_value), from DATA at i (x) and N - i
// (y), as pairs.
LANES_INLINE V8 inverse_pair(int32_t i, int32_t h, V8 x, V8 y) {
  if (i == 0) return x;
  if (i < h) {
    const V8 sum = (x + y) / 2.0f;               // (sr, si)
    const V8 dif = swap_parts((x - y) / 2.0f);   // (di, dr)
    return even_odd(sum - dif, sum + dif);       // (sr - di, si + dr)
  }
  const V8 sum = (y + x) / 2.0f;
  const V8 dif = swap_parts((y - x) / 2.0f);
  return even_odd(sum + dif, sum - dif);         // (sr + di, si - dr)
}

// DATA(i) of MODE -2 or 2 (as unload_value) from the pairs (WR, WI) at i
// (x) and N - i (y).
template <int MODE>
LANES_INLINE V8 unload_pair(int32_t i, int32_t h, V8 x, V8 y, const BySqrtN<V8>& s, V8 c) {
  const V8 zero{};
  if constexpr (MODE == 2) {
    return s(even_odd(x, zero + x));
  } else {
    if (i == 0) {
      const V8 q = s(x);
      return even_odd(q, zero + q);
    }
    if (i < h) {
      const V8 P = x + y;
      return even_odd(P + swap_parts(x - y), swap_parts(y - x) + P) * c;
    }
    if (i == h) return even_odd(x + x, swap_parts(x - x) + 2.0f * x) * c;
    const V8 P = y + x;
    const V8 Q = swap_parts(y - x);
    return even_odd(P - Q, Q + P) * c;
  }
}

}  // namespace
}  // namespace corvanta
