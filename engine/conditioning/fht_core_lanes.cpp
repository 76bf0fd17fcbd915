#include "engine/conditioning/fht_core_lanes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

#include "engine/modules/cpu_targets.h"
#include "engine/modules/lanes.h"

namespace corvanta {

namespace {

#define LANES __attribute__((always_inline))

// Stages of blocks up to this many vectors (16 KiB) run piece by piece, so
// that the piece stays in the first-level cache through them.
constexpr int32_t kPiece = 512;

LANES_INLINE V8 join(V4 lo, V4 hi) {
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
LANES_INLINE V4 low_half(V8 v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
LANES_INLINE V4 high_half(V8 v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
LANES_INLINE V8 reversed(V8 v) { return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0); }
LANES_INLINE V8 evens(V8 a, V8 b) {
  return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
}
LANES_INLINE V8 odds(V8 a, V8 b) {
  return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
}
LANES_INLINE V8 low_pairs(V8 re, V8 im) {
  return __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11);
}
LANES_INLINE V8 high_pairs(V8 re, V8 im) {
  return __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15);
}

// r[i][j] becomes r[j][i].
LANES_INLINE void transpose8(V8* r) {
  const V8 t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 t4 = __builtin_shufflevector(r[4], r[5], 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t5 = __builtin_shufflevector(r[4], r[5], 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 t6 = __builtin_shufflevector(r[6], r[7], 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t7 = __builtin_shufflevector(r[6], r[7], 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 u0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 u1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
  const V8 u2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 u3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
  const V8 u4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 u5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
  const V8 u6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 u7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
  r[0] = __builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11);
  r[1] = __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11);
  r[2] = __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11);
  r[3] = __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11);
  r[4] = __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15);
  r[5] = __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15);
  r[6] = __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15);
  r[7] = __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15);
}

// Work storage of one call: on the stack up to 32 KiB, beyond from the
// caller's kept work or, without one, from the heap.
class Scratch {
 public:
  Scratch(size_t vectors, FhtLineWork* kept) {
    if (vectors <= kLocal) {
      at_ = local_;
    } else if (kept != nullptr) {
      static_assert(sizeof(FhtLineWork::Block) == sizeof(V8) &&
                    alignof(FhtLineWork::Block) % alignof(V8) == 0);
      at_ = reinterpret_cast<V8*>(kept->blocks(vectors));
    } else {
      heap_.reset(new V8[vectors]);
      at_ = heap_.get();
    }
  }
  V8* get() { return at_; }

 private:
  static constexpr size_t kLocal = 1024;
  V8 local_[kLocal];
  std::unique_ptr<V8[]> heap_;
  V8* at_;
};

// In each half, r[i][j] becomes r[j][i] (i, j = 0..3): shuffles within the
// halves only, the cheap ones.
LANES_INLINE void transpose4x2(V8* r) {
  const V8 t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
  const V8 t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
  const V8 t3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
  r[0] = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
  r[1] = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
  r[2] = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
  r[3] = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

// ---------------------------------------------------------------------------
// The Hartley stages on vectors whose lanes are separate lines.

// The first three stages on one group of eight values, in registers: two
// of additions only, then the stage of half-block 4 (t1, s1, t2, s2 the
// tangents and sines of its rotations 1 and 2), whose rotation 2 names the
// same two values twice.
LANES_INLINE void first_stages_of_group(V8* v, V8 t1, V8 s1, V8 t2, V8 s2) {
  for (int32_t g = 0; g < 8; g += 4) {
    const V8 y0 = v[g] + v[g + 1];
    const V8 y1 = v[g] - v[g + 1];
    const V8 y2 = v[g + 2] + v[g + 3];
    const V8 y3 = v[g + 2] - v[g + 3];
    v[g] = y0 + y2;
    v[g + 1] = y1 + y3;
    v[g + 2] = y0 - y2;
    v[g + 3] = y1 - y3;
  }
  const V8 p0 = v[0];
  const V8 p1 = v[4];
  v[0] = p0 + p1;
  v[4] = p0 - p1;
  {
    const V8 u = v[5], w = v[7], a = v[1], e = v[3];
    const V8 tt = u + t1 * w;
    const V8 y = w - s1 * tt;
    const V8 xx = tt + t1 * y;
    v[1] = a + xx;
    v[5] = a - xx;
    v[3] = e - y;
    v[7] = e + y;
  }
  {
    const V8 u = v[6], a = v[2];
    const V8 tt = u + t2 * u;
    const V8 y = u - s2 * tt;
    v[2] = a - y;  // of the four writes, the last two stand
    v[6] = a + y;
  }
}

// The first three stages of a whole line, group by group.
LANES_INLINE void first_stages(V8* x, int32_t len, const float* T, const float* S) {
  const V8 t1 = splat(T[1]), s1 = splat(S[1]), t2 = splat(T[2]), s2 = splat(S[2]);
  for (int32_t i = 0; i < len; i += 8) {
    V8 v[8];
    for (int32_t q = 0; q < 8; ++q) v[q] = x[i + q];
    first_stages_of_group(v, t1, s1, t2, s2);
    for (int32_t q = 0; q < 8; ++q) x[i + q] = v[q];
  }
}

// The stage of half-block M over x[0..len): in every block the sum and
// difference of its first and middle values, then rotations k = 1..M/2 by
// three shears. At k = M/2 both pairs name the same two values; the writes
// keep their order, so the last two decide, as on one line.
// What the last stage does with each value it leaves: by default it keeps
// it; the last stage may also finish its values for unloading while they
// are in registers.
struct Keep {
  LANES_INLINE V8 operator()(V8 v) const { return v; }
};

template <class Out = Keep>
LANES_INLINE void lane_stage(V8* x, int32_t len, int32_t M, const float* T, const float* S,
                             const Out& out = {}) {
  const int32_t mid = M / 2;
  for (int32_t b = 0; b < len; b += 2 * M) {
    V8* blk = x + b;
    const V8 p0 = blk[0];
    const V8 p1 = blk[M];
    blk[0] = out(p0 + p1);
    blk[M] = out(p0 - p1);
    for (int32_t k = 1; k < mid; ++k) {
      const V8 t = splat(T[k]);
      const V8 s = splat(S[k]);
      const V8 u = blk[M + k];
      const V8 v = blk[2 * M - k];
      const V8 a = blk[k];
      const V8 e = blk[M - k];
      const V8 tt = u + t * v;
      const V8 y = v - s * tt;
      const V8 xx = tt + t * y;
      blk[k] = out(a + xx);
      blk[M + k] = out(a - xx);
      blk[M - k] = out(e - y);
      blk[2 * M - k] = out(e + y);
    }
    // At k = M/2 both pairs name the same two values: of the four writes
    // the last two stand.
    const V8 t = splat(T[mid]);
    const V8 s = splat(S[mid]);
    const V8 u = blk[M + mid];
    const V8 e = blk[mid];
    const V8 tt = u + t * u;
    const V8 y = u - s * tt;
    blk[mid] = out(e - y);
    blk[M + mid] = out(e + y);
  }
}

// One rotation of a stage, on values held in registers: (u, v) turned by
// three shears and combined with a and e into the four new values.
LANES_INLINE void rotation(V8 u, V8 v, V8 a, V8 e, V8 t, V8 s, V8& to_a, V8& to_u, V8& to_e,
                           V8& to_v) {
  const V8 tt = u + t * v;
  const V8 y = v - s * tt;
  const V8 xx = tt + t * y;
  to_a = a + xx;
  to_u = a - xx;
  to_e = e - y;
  to_v = e + y;
}

// A rotation whose two pairs name the same two values (k = M/2): of its four
// writes the last two stand, e - y and e + y.
LANES_INLINE void self_rotation(V8 u, V8 a, V8 t, V8 s, V8& to_a, V8& to_u) {
  const V8 tt = u + t * u;
  const V8 y = u - s * tt;
  to_a = a - y;
  to_u = a + y;
}

// The stages of half-blocks M and 2M in one pass: within each block of 4M,
// the values k, M - k, M + k, 2M - k, 2M + k, 3M - k, 3M + k, 4M - k are
// closed under both stages, so they go through both in registers (first
// stage M on both halves, then stage 2M on the results).
template <class Out = Keep>
LANES_INLINE void lane_stage_pair(V8* x, int32_t len, int32_t M, const float* T1, const float* S1,
                                  const float* T2, const float* S2, const Out& out = {}) {
  const int32_t mid = M / 2;
  const V8 tm = splat(T1[mid]), sm = splat(S1[mid]);
  const V8 t2m = splat(T2[mid]), s2m = splat(S2[mid]);
  const V8 t2M = splat(T2[M]), s2M = splat(S2[M]);
  for (int32_t b = 0; b < len; b += 4 * M) {
    V8* blk = x + b;
    {
      const V8 a0 = blk[0] + blk[M];
      const V8 aM = blk[0] - blk[M];
      const V8 b0 = blk[2 * M] + blk[3 * M];
      const V8 bM = blk[2 * M] - blk[3 * M];
      V8 r0, r1;
      self_rotation(bM, aM, t2M, s2M, r0, r1);
      blk[0] = out(a0 + b0);
      blk[2 * M] = out(a0 - b0);
      blk[M] = out(r0);
      blk[3 * M] = out(r1);
    }
    {
      V8 p, q, r, w, A, B, C, D;
      self_rotation(blk[M + mid], blk[mid], tm, sm, p, q);
      self_rotation(blk[3 * M + mid], blk[2 * M + mid], tm, sm, r, w);
      rotation(r, w, p, q, t2m, s2m, A, B, C, D);
      blk[mid] = out(A);
      blk[2 * M + mid] = out(B);
      blk[M + mid] = out(C);
      blk[3 * M + mid] = out(D);
    }
    for (int32_t k = 1; k < mid; ++k) {
      const V8 t1 = splat(T1[k]);
      const V8 s1 = splat(S1[k]);
      V8 A, B, C, D, E, F, G, H, P, Q, R, U;
      rotation(blk[M + k], blk[2 * M - k], blk[k], blk[M - k], t1, s1, A, C, B, D);
      rotation(blk[3 * M + k], blk[4 * M - k], blk[2 * M + k], blk[3 * M - k], t1, s1, E, G, F, H);
      rotation(E, H, A, D, splat(T2[k]), splat(S2[k]), P, Q, R, U);
      blk[k] = out(P);
      blk[2 * M + k] = out(Q);
      blk[2 * M - k] = out(R);
      blk[4 * M - k] = out(U);
      rotation(F, G, B, C, splat(T2[M - k]), splat(S2[M - k]), P, Q, R, U);
      blk[M - k] = out(P);
      blk[3 * M - k] = out(Q);
      blk[M + k] = out(R);
      blk[3 * M + k] = out(U);
    }
  }
}

// The stages of half-blocks from M up to below `end`, two at a time while
// two fit; the last one gives its values to `out`.
template <class Out = Keep>
LANES_INLINE void lane_stages(V8* x, int32_t len, int32_t M, int32_t end,
                              const TransformStages& st, const Out& out = {}) {
  const float* T = st.T.data();
  const float* S = st.S.data();
  for (; 2 * M < end; M *= 4) {
    if (4 * M >= end) {
      lane_stage_pair(x, len, M, T + (M - 4), S + (M - 4), T + (2 * M - 4), S + (2 * M - 4),
                      out);
      return;
    }
    lane_stage_pair(x, len, M, T + (M - 4), S + (M - 4), T + (2 * M - 4), S + (2 * M - 4));
  }
  if (M < end) lane_stage(x, len, M, T + (M - 4), S + (M - 4), out);
}

// Every stage of a bit-reversed line of len >= 8 values per lane, the
// first three unless `first_done`. A stage only mixes values within its
// blocks, so the stages of blocks up to a piece run piece by piece.
// The last stage gives its values to `out`; there is one from len = 16 on.
template <class Out = Keep>
LANES_INLINE void lane_core(V8* x, int32_t len, const TransformStages& st,
                            bool first_done = false, const Out& out = {}) {
  const int32_t piece = std::min(len, kPiece);
  const bool beyond = piece < len;
  for (int32_t p = 0; p < len; p += piece) {
    if (!first_done) first_stages(x + p, piece, st.T.data(), st.S.data());
    if (beyond)
      lane_stages(x + p, piece, 8, piece, st);
    else
      lane_stages(x + p, piece, 8, piece, st, out);
  }
  if (beyond) lane_stages(x, len, piece, len, st, out);
}

// ---------------------------------------------------------------------------
// Loading and unloading, value by value, as the one-line transform does it.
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

// ---------------------------------------------------------------------------
// Eight lines, lane j from line j.

// Values i0..i0+7 of the eight lines: re[t] and im[t] hold value i0 + t.
// Two values of a line are four floats; lines j and j + 4 share a vector,
// so that the transposes stay within halves.
LANES_INLINE void gather8(std::complex<float>* const* lines, int32_t i0, V8* re, V8* im) {
  for (int32_t q = 0; q < 4; ++q) {
    V8 r[4];
    for (int32_t j = 0; j < 4; ++j)
      r[j] = join(load4(reinterpret_cast<const float*>(lines[j] + i0 + 2 * q)),
                  load4(reinterpret_cast<const float*>(lines[j + 4] + i0 + 2 * q)));
    transpose4x2(r);
    re[2 * q] = r[0];
    im[2 * q] = r[1];
    re[2 * q + 1] = r[2];
    im[2 * q + 1] = r[3];
  }
}

// The inverse of gather8.
LANES_INLINE void scatter8(std::complex<float>* const* lines, int32_t i0, const V8* re,
                           const V8* im) {
  for (int32_t q = 0; q < 4; ++q) {
    V8 r[4] = {re[2 * q], im[2 * q], re[2 * q + 1], im[2 * q + 1]};
    transpose4x2(r);
    for (int32_t j = 0; j < 4; ++j) {
      store4(reinterpret_cast<float*>(lines[j] + i0 + 2 * q), low_half(r[j]));
      store4(reinterpret_cast<float*>(lines[j + 4] + i0 + 2 * q), high_half(r[j]));
    }
  }
}

// The groups [0, 8) and [N/2, N/2 + 8) hold the values with rules of their
// own and go value by value; in every other group all values follow one rule.
LANES_INLINE bool regular_group(int32_t i0, int32_t h) { return i0 != 0 && i0 != h; }

// Work lines loaded per MODE, each value straight into its bit-reversed place.
template <int MODE>
LANES_INLINE void load_eight(std::complex<float>* const* lines, int32_t N, const int32_t* rev,
                             V8* wr, V8* wi) {
  V8 re[8], im[8];
  if constexpr (MODE == 2) {
    // Each value with its mirror N - i: the groups a0..a0+7 below N/2 - 8
    // and N-a0-7..N-a0 above pair up, the mirror of a0 + t at 7 - t, so
    // every group is gathered once; 0 and the values around N/2 follow.
    const int32_t h = N / 2;
    V8 mre[8], mim[8];
    for (int32_t a0 = 1; a0 <= h - 15; a0 += 8) {
      const int32_t b0 = N - a0 - 7;
      gather8(lines, a0, re, im);
      gather8(lines, b0, mre, mim);
      for (int32_t t = 0; t < 8; ++t) {
        const int32_t ra = rev[a0 + t];
        const int32_t rb = rev[b0 + t];
        inverse_hartley_value(a0, h, re[t], im[t], mre[7 - t], mim[7 - t], wr[ra], wi[ra]);
        inverse_hartley_value(b0, h, mre[t], mim[t], re[7 - t], im[7 - t], wr[rb], wi[rb]);
      }
    }
    gather8(lines, 0, re, im);
    inverse_hartley_value(0, h, re[0], im[0], re[0], im[0], wr[0], wi[0]);
    // Values h - 8..h - 1 in re, im; h..h + 7 in mre, mim.
    gather8(lines, h - 8, re, im);
    gather8(lines, h, mre, mim);
    for (int32_t t = 1; t < 8; ++t) {
      const int32_t lo = rev[h - 8 + t];
      inverse_hartley_value(h - 8 + t, h, re[t], im[t], mre[8 - t], mim[8 - t], wr[lo], wi[lo]);
      const int32_t hi = rev[h + t];
      inverse_hartley_value(h + t, h, mre[t], mim[t], re[8 - t], im[8 - t], wr[hi], wi[hi]);
    }
    const int32_t rh = rev[h];
    inverse_hartley_value(h, h, mre[0], mim[0], mre[0], mim[0], wr[rh], wi[rh]);
  } else {
    V8 unused;  // WI of the one-pass modes
    for (int32_t i0 = 0; i0 < N; i0 += 8) {
      gather8(lines, i0, re, im);
      for (int32_t t = 0; t < 8; ++t) {
        const int32_t r = rev[i0 + t];
        load_value<MODE>(re[t], im[t], wr[r], kTwoLines<MODE> ? wi[r] : unused);
      }
    }
  }
}

// For N >= 64 the loading, the bit reversal and the first three stages in
// one pass. With N = 2^L, value i = hi*N/8 + 8*mid + lo (hi, lo < 8) goes to
// rev(i) = rev3(lo)*N/8 + 8*rev(mid) + rev3(hi): the eight groups hi of one
// mid, gathered together, hold the whole of eight groups of the work lines,
// one per lo (at rev(8*mid + lo)), which run through the first three stages
// in registers and are stored whole.
template <int MODE>
LANES_INLINE void load_first_stages(std::complex<float>* const* lines, int32_t N,
                                    const TransformStages& st, V8* wr, V8* wi) {
  constexpr bool pair = kTwoLines<MODE>;
  const int32_t n8 = N / 8;
  const int32_t h = N / 2;
  const int32_t* rev = st.rev.data();
  const V8 t1 = splat(st.T[1]), s1 = splat(st.S[1]), t2 = splat(st.T[2]), s2 = splat(st.S[2]);
  V8 r[8][8], q[8][8];  // work values [hi][lo]
  for (int32_t mid = 0; mid < n8 / 8; ++mid) {
    for (int32_t hi = 0; hi < 8; ++hi) {
      const int32_t i0 = hi * n8 + 8 * mid;
      V8 re[8], im[8];
      gather8(lines, i0, re, im);
      if constexpr (MODE == 2) {
        // Mirror values N - i0 - lo; for i0 = 0 they run from N - 8 on.
        V8 mre[8], mim[8];
        const int32_t mb = i0 == 0 ? N - 8 : N - i0 - 7;
        gather8(lines, mb, mre, mim);
        if (i0 != 0 && i0 != h) {
          // Below N/2 or above it, the whole group (the rule goes by i).
          const int32_t rule = hi < 4 ? 1 : h + 1;
          for (int32_t lo = 0; lo < 8; ++lo)
            inverse_hartley_value(rule, h, re[lo], im[lo], mre[7 - lo], mim[7 - lo], r[hi][lo],
                                  q[hi][lo]);
        } else {
          for (int32_t lo = 0; lo < 8; ++lo) {
            const int32_t i = i0 + lo;
            const int32_t o = i0 == 0 ? (8 - lo) & 7 : 7 - lo;
            // 0 and N/2 have rules of their own.
            const int32_t rule = i == 0 || i == h ? i : (hi < 4 ? 1 : h + 1);
            inverse_hartley_value(rule, h, re[lo], im[lo], mre[o], mim[o], r[hi][lo], q[hi][lo]);
          }
        }
      } else {
        V8 unused;
        for (int32_t lo = 0; lo < 8; ++lo)
          load_value<MODE>(re[lo], im[lo], r[hi][lo], pair ? q[hi][lo] : unused);
      }
    }
    for (int32_t lo = 0; lo < 8; ++lo) {
      const int32_t d0 = rev[8 * mid + lo];
      V8 v[8] = {r[0][lo], r[4][lo], r[2][lo], r[6][lo], r[1][lo], r[5][lo], r[3][lo], r[7][lo]};
      first_stages_of_group(v, t1, s1, t2, s2);
      for (int32_t t = 0; t < 8; ++t) wr[d0 + t] = v[t];
      if constexpr (pair) {
        V8 w[8] = {q[0][lo], q[4][lo], q[2][lo], q[6][lo], q[1][lo], q[5][lo], q[3][lo], q[7][lo]};
        first_stages_of_group(w, t1, s1, t2, s2);
        for (int32_t t = 0; t < 8; ++t) wi[d0 + t] = w[t];
      }
    }
  }
}

template <int MODE>
LANES_INLINE void unload_eight(std::complex<float>* const* lines, int32_t N, const V8* wr,
                               const V8* wi) {
  const int32_t h = N / 2;
  const BySqrtN<V8> s = by_sqrt_n<V8>(N);
  const V8 c = splat(0.5f / std::sqrt(static_cast<float>(N)));
  const V8 zero{};
  V8 re[8] = {}, im[8] = {};
  for (int32_t i0 = 0; i0 < N; i0 += 8) {
    if (regular_group(i0, h)) {
      for (int32_t t = 0; t < 8; ++t) {
        const int32_t i = i0 + t;
        if constexpr (kTwoLines<MODE>)
          unload_value<MODE>(i0, h, wr[i], wr[N - i], wi[i], wi[N - i], s, c, re[t], im[t]);
        else
          unload_value<MODE>(i0, h, wr[i], wr[N - i], zero, zero, s, c, re[t], im[t]);
      }
    } else {
      for (int32_t t = 0; t < 8; ++t) {
        const int32_t i = i0 + t;
        const int32_t m = i == 0 ? 0 : N - i;
        if constexpr (kTwoLines<MODE>)
          unload_value<MODE>(i, h, wr[i], wr[m], wi[i], wi[m], s, c, re[t], im[t]);
        else
          unload_value<MODE>(i, h, wr[i], wr[m], zero, zero, s, c, re[t], im[t]);
      }
    }
    scatter8(lines, i0, re, im);
  }
}

template <int MODE>
LANES_INLINE void eight_lines(const TransformStages& st, int32_t N,
                              std::complex<float>* const* lines, FhtLineWork* kept) {
  Scratch work(kTwoLines<MODE> ? 2 * size_t(N) : size_t(N), kept);
  V8* wr = work.get();
  V8* wi = kTwoLines<MODE> ? wr + N : nullptr;
  const bool blocked = N >= 64;
  if (blocked)
    load_first_stages<MODE>(lines, N, st, wr, wi);
  else
    load_eight<MODE>(lines, N, st.rev.data(), wr, wi);
  lane_core(wr, N, st, blocked);
  if constexpr (kTwoLines<MODE>) lane_core(wi, N, st, blocked);
  unload_eight<MODE>(lines, N, wr, wi);
}

// ---------------------------------------------------------------------------
// Four complex lines, each vector the value of one index in all four: real
// and imaginary part of line 0, then of lines 1, 2 and 3. The real and the
// imaginary parts are the two lines a two-pass MODE (-2 or 2) transforms,
// so one pass over the vectors transforms both, and loading and unloading
// move whole complex values.

// Even lanes from a, odd lanes from b.
LANES_INLINE V8 even_odd(V8 a, V8 b) {
  return __builtin_shufflevector(a, b, 0, 9, 2, 11, 4, 13, 6, 15);
}
// The two parts of every value exchanged.
LANES_INLINE V8 swap_parts(V8 v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6); }

// Values i0..i0+7 of four lines: v[t] holds value i0 + t of each.
LANES_INLINE void gather4(std::complex<float>* const* lines, int32_t i0, V8* v) {
  const auto at = [&](int32_t j, int32_t i) {
    return reinterpret_cast<const float*>(lines[j] + i);
  };
  for (int32_t q = 0; q < 4; ++q) {
    const int32_t i = i0 + 2 * q;
    const V8 a = join(load4(at(0, i)), load4(at(2, i)));  // lines 0 and 2, values i, i + 1
    const V8 b = join(load4(at(1, i)), load4(at(3, i)));  // lines 1 and 3
    v[2 * q] = __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13);
    v[2 * q + 1] = __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15);
  }
}

// The inverse of gather4.
LANES_INLINE void scatter4(std::complex<float>* const* lines, int32_t i0, const V8* v) {
  const auto at = [&](int32_t j, int32_t i) { return reinterpret_cast<float*>(lines[j] + i); };
  for (int32_t q = 0; q < 4; ++q) {
    const int32_t i = i0 + 2 * q;
    const V8 a = __builtin_shufflevector(v[2 * q], v[2 * q + 1], 0, 1, 8, 9, 4, 5, 12, 13);
    const V8 b = __builtin_shufflevector(v[2 * q], v[2 * q + 1], 2, 3, 10, 11, 6, 7, 14, 15);
    store4(at(0, i), low_half(a));
    store4(at(2, i), high_half(a));
    store4(at(1, i), low_half(b));
    store4(at(3, i), high_half(b));
  }
}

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

// Loading, bit reversal and the first three stages in one pass, as
// load_first_stages, for four complex lines (N >= 64).
template <int MODE>
LANES_INLINE void load_four_first_stages(std::complex<float>* const* lines, int32_t N,
                                         const TransformStages& st, V8* w) {
  const int32_t n8 = N / 8;
  const int32_t h = N / 2;
  const int32_t* rev = st.rev.data();
  const V8 t1 = splat(st.T[1]), s1 = splat(st.S[1]), t2 = splat(st.T[2]), s2 = splat(st.S[2]);
  V8 r[8][8];  // work values [hi][lo]
  for (int32_t mid = 0; mid < n8 / 8; ++mid) {
    for (int32_t hi = 0; hi < 8; ++hi) {
      const int32_t i0 = hi * n8 + 8 * mid;
      if constexpr (MODE == 2) {
        V8 v[8], m[8];
        gather4(lines, i0, v);
        // Mirror values N - i0 - lo; for i0 = 0 they run from N - 8 on.
        const int32_t mb = i0 == 0 ? N - 8 : N - i0 - 7;
        gather4(lines, mb, m);
        if (i0 != 0 && i0 != h) {
          // Below N/2 or above it, the whole group (the rule goes by i).
          const int32_t rule = hi < 4 ? 1 : h + 1;
          for (int32_t lo = 0; lo < 8; ++lo) r[hi][lo] = inverse_pair(rule, h, v[lo], m[7 - lo]);
        } else {
          for (int32_t lo = 0; lo < 8; ++lo) {
            const int32_t i = i0 + lo;
            const int32_t o = i0 == 0 ? (8 - lo) & 7 : 7 - lo;
            const int32_t rule = i == 0 || i == h ? i : (hi < 4 ? 1 : h + 1);
            r[hi][lo] = inverse_pair(rule, h, v[lo], m[o]);
          }
        }
      } else {
        gather4(lines, i0, r[hi]);
      }
    }
    for (int32_t lo = 0; lo < 8; ++lo) {
      const int32_t d0 = rev[8 * mid + lo];
      V8 v[8] = {r[0][lo], r[4][lo], r[2][lo], r[6][lo], r[1][lo], r[5][lo], r[3][lo], r[7][lo]};
      first_stages_of_group(v, t1, s1, t2, s2);
      for (int32_t t = 0; t < 8; ++t) w[d0 + t] = v[t];
    }
  }
}

// With `finished`, the values are DATA's already (MODE 2) and are only
// moved into the lines.
template <int MODE, bool finished = false>
LANES_INLINE void unload_four(std::complex<float>* const* lines, int32_t N, const V8* w) {
  const int32_t h = N / 2;
  const BySqrtN<V8> s = by_sqrt_n<V8>(N);
  const V8 c = splat(0.5f / std::sqrt(static_cast<float>(N)));
  V8 out[8];
  for (int32_t i0 = 0; i0 < N; i0 += 8) {
    if (finished) {
      for (int32_t t = 0; t < 8; ++t) out[t] = w[i0 + t];
    } else if (regular_group(i0, h)) {
      for (int32_t t = 0; t < 8; ++t)
        out[t] = unload_pair<MODE>(i0, h, w[i0 + t], w[N - i0 - t], s, c);
    } else {
      for (int32_t t = 0; t < 8; ++t) {
        const int32_t i = i0 + t;
        out[t] = unload_pair<MODE>(i, h, w[i], w[i == 0 ? 0 : N - i], s, c);
      }
    }
    scatter4(lines, i0, out);
  }
}

// MODE 2 takes every value as it is: DATA(i) = (WR(i)/s, (0 + WI(i))/s).
// Done in the last stage, as its values come, this goes on beside the
// stage's own arithmetic; where s = sqrt(N) is no power of two these are
// true divisions, a vector of them every few cycles at best.
struct InverseUnloaded {
  BySqrtN<V8> s;
  LANES_INLINE V8 operator()(V8 x) const { return unload_pair<2>(0, 1, x, x, s, V8{}); }
};

template <int MODE>
LANES_INLINE void four_lines(const TransformStages& st, int32_t N,
                             std::complex<float>* const* lines, FhtLineWork* kept) {
  Scratch work(static_cast<size_t>(N), kept);
  load_four_first_stages<MODE>(lines, N, st, work.get());
  if constexpr (MODE == 2) {
    lane_core(work.get(), N, st, true, InverseUnloaded{by_sqrt_n<V8>(N)});
    unload_four<MODE, true>(lines, N, work.get());
  } else {
    lane_core(work.get(), N, st, true);
    unload_four<MODE>(lines, N, work.get());
  }
}

// ---------------------------------------------------------------------------
// One line: loading, the stages, unloading, eight neighbouring values at once.

// Rotations of the stage of half-block M on a line in natural order,
// eight neighbouring k at a time (M >= 16, so M/2 is a multiple of eight).
// In the last group of a block, k = M/2 is the highest lane: both its pairs
// name the same two values, and the reversed stores come after the forward
// ones, as the writes of one rotation do.
LANES_INLINE void wide_stage(float* x, int32_t N, int32_t M, const float* T, const float* S) {
  const int32_t mid = M / 2;
  for (int32_t b = 0; b < N; b += 2 * M) {
    float* blk = x + b;
    const float p0 = blk[0];
    const float p1 = blk[M];
    blk[0] = p0 + p1;
    blk[M] = p0 - p1;
    for (int32_t k0 = 1; k0 <= mid; k0 += 8) {
      const V8 t = load8(T + k0);
      const V8 s = load8(S + k0);
      const V8 u = load8(blk + M + k0);
      const V8 v = reversed(load8(blk + 2 * M - k0 - 7));
      const V8 a = load8(blk + k0);
      const V8 e = reversed(load8(blk + M - k0 - 7));
      const V8 tt = u + t * v;
      const V8 y = v - s * tt;
      const V8 xx = tt + t * y;
      store8(blk + k0, a + xx);
      store8(blk + M + k0, a - xx);
      store8(blk + M - k0 - 7, reversed(e - y));
      store8(blk + 2 * M - k0 - 7, reversed(e + y));
    }
  }
}

// The same stage one rotation at a time, for M = 8.
LANES_INLINE void narrow_stage(float* x, int32_t N, int32_t M, const float* T, const float* S) {
  const int32_t mid = M / 2;
  for (int32_t b = 0; b < N; b += 2 * M) {
    float* blk = x + b;
    const float p0 = blk[0];
    const float p1 = blk[M];
    blk[0] = p0 + p1;
    blk[M] = p0 - p1;
    for (int32_t k = 1; k <= mid; ++k) {
      const float u = blk[M + k];
      const float v = blk[2 * M - k];
      const float a = blk[k];
      const float e = blk[M - k];
      const float tt = u + T[k] * v;
      const float y = v - S[k] * tt;
      const float xx = tt + T[k] * y;
      blk[k] = a + xx;
      blk[M + k] = a - xx;
      blk[M - k] = e - y;
      blk[2 * M - k] = e + y;
    }
  }
}

// Hartley transform of a line of N >= 64 values. Bit-reversed, the line
// falls into eight eighths that the stages up to half-block N/16 never mix;
// eighth j holds the values x[8m + rev3(j)] in bit-reversed order of m. So
// the line is loaded into z (N/8 vectors) a group of eight neighbouring
// values at a time, its lanes reordered, each group into its bit-reversed
// place (eighths); here those stages run on z, the eighths come back side
// by side into x in natural order, and the last three stages run on x.
LANES_INLINE void wide_hartley(V8* z, float* x, int32_t N, const TransformStages& st) {
  const int32_t n8 = N / 8;
  lane_core(z, n8, st);
  for (int32_t p0 = 0; p0 < n8; p0 += 8) {
    V8 r[8];
    for (int32_t q = 0; q < 8; ++q) r[q] = z[p0 + q];
    transpose8(r);
    for (int32_t j = 0; j < 8; ++j) store8(x + j * n8 + p0, r[j]);
  }
  for (int32_t M = n8; M < N; M *= 2) {
    const float* T = st.T.data() + (M - 4);
    const float* S = st.S.data() + (M - 4);
    if (M >= 16)
      wide_stage(x, N, M, T, S);
    else
      narrow_stage(x, N, M, T, S);
  }
}

// Group i0 of a work line into its place among the eighths.
LANES_INLINE void to_eighths(V8* z, const int32_t* rev, int32_t i0, V8 v) {
  z[rev[i0]] = __builtin_shufflevector(v, v, 0, 4, 2, 6, 1, 5, 3, 7);
}

// Values i0..i0+7 of a complex line, parted into real and imaginary parts.
LANES_INLINE void load_parts(const std::complex<float>* line, int32_t i0, V8& re, V8& im) {
  const float* p = reinterpret_cast<const float*>(line + i0);
  const V8 a = load8(p);
  const V8 b = load8(p + 8);
  re = evens(a, b);
  im = odds(a, b);
}

LANES_INLINE void store_parts(std::complex<float>* line, int32_t i0, V8 re, V8 im) {
  float* p = reinterpret_cast<float*>(line + i0);
  store8(p, low_pairs(re, im));
  store8(p + 8, high_pairs(re, im));
}

// The work line of a one-pass MODE (-3, -1, 1) into the eighths
// (wide_hartley) of z.
template <int MODE>
LANES_INLINE void load_wide(const std::complex<float>* line, int32_t N, const int32_t* rev,
                            V8* z) {
  for (int32_t i0 = 0; i0 < N; i0 += 8) {
    V8 re, im, r{}, unused{};
    load_parts(line, i0, re, im);
    load_value<MODE>(re, im, r, unused);
    to_eighths(z, rev, i0, r);
  }
}

// The mirror values w[N - i] of the group i0..i0+7, read backwards; for the
// first group the values N - 1..N - 7 (lane 0, value 0's own, is left for
// the caller).
LANES_INLINE V8 mirror8(const float* w, int32_t N, int32_t i0) {
  if (i0 != 0) return reversed(load8(w + N - i0 - 7));
  const V8 v = load8(w + N - 8);
  return __builtin_shufflevector(v, v, 0, 7, 6, 5, 4, 3, 2, 1);
}

template <int MODE>
LANES_INLINE void unload_wide(std::complex<float>* line, int32_t N, const float* wr) {
  const int32_t h = N / 2;
  const BySqrtN<float> s = by_sqrt_n<float>(N);
  const float c = 0.5f / std::sqrt(static_cast<float>(N));
  const BySqrtN<V8> wide_s = by_sqrt_n<V8>(N);
  const V8 zero{};
  for (int32_t i0 = 0; i0 < N; i0 += 8) {
    const V8 x = load8(wr + i0);
    const V8 y = mirror8(wr, N, i0);
    V8 re{}, im{};
    // Below N/2 or above it; values 0 and N/2 have rules of their own and
    // are set below.
    unload_value<MODE>(i0 < h ? 1 : h + 1, h, x, y, zero, zero, wide_s, splat(c), re, im);
    store_parts(line, i0, re, im);
  }
  for (const int32_t i : {0, h}) {
    float re = 0.0f, im = 0.0f;
    unload_value<MODE>(i, h, wr[i], wr[i], 0.0f, 0.0f, s, c, re, im);
    line[i] = {re, im};
  }
}

// A one-pass MODE on one line; MODE -2 and 2 go through pair_line.
template <int MODE>
LANES_INLINE void wide_line(const TransformStages& st, int32_t N, std::complex<float>* line,
                            FhtLineWork* kept) {
  static_assert(!kTwoLines<MODE>);
  // WR (N floats), then its eighths.
  const size_t n8 = size_t(N) / 8;
  Scratch work(2 * n8, kept);
  float* wr = reinterpret_cast<float*>(work.get());
  V8* z = work.get() + n8;
  load_wide<MODE>(line, N, st.rev.data(), z);
  wide_hartley(z, wr, N, st);
  unload_wide<MODE>(line, N, wr);
}

// ---------------------------------------------------------------------------
// One complex line of MODE -2 or 2, its two parts (WR and WI) side by side:
// a vector holds four neighbouring values, each as the pair (WR, WI), just
// as the line holds (Re, Im), so loading and unloading move whole vectors.
// Bit-reversed, the line falls into four quarters that the stages up to
// half-block N/8 never mix; value 4m + j goes to position rev(4m) of
// quarter rev2(j), so the vectors of four neighbouring values, as loaded,
// hold the four quarters side by side. Those stages run on them; the
// quarters come back in natural order, and the last two stages run there,
// four neighbouring rotations at a time.

// The four pairs of a vector in reverse order.
LANES_INLINE V8 reversed_pairs(V8 v) {
  return __builtin_shufflevector(v, v, 6, 7, 4, 5, 2, 3, 0, 1);
}
// Four table entries, each for both parts of its pair.
LANES_INLINE V8 paired(const float* p) {
  const V4 v = load4(p);
  return __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3);
}
// The mirror pairs N - i of values i0..i0+3, from `w` (pairs); for i0 = 0
// the pairs N - 1..N - 3 (pair 0, value 0's own, is left for the caller).
LANES_INLINE V8 mirror_pairs(const float* w, int32_t N, int32_t i0) {
  if (i0 != 0) return reversed_pairs(load8(w + 2 * size_t(N - i0 - 3)));
  const V8 v = load8(w + 2 * size_t(N - 4));
  return __builtin_shufflevector(v, v, 0, 1, 6, 7, 4, 5, 2, 3);
}
// Pair 0 from a, the others from b.
LANES_INLINE V8 first_pair_from(V8 a, V8 b) {
  return __builtin_shufflevector(a, b, 0, 1, 10, 11, 12, 13, 14, 15);
}

// As wide_stage on pairs: the stage of half-block M (M >= 8) on a line of
// N pairs in natural order, four neighbouring rotations at a time. In the
// last group of a block, k = M/2 is the highest pair: both its pairs of
// values are the same two, and the reversed stores come after the forward
// ones, as the writes of one rotation do.
LANES_INLINE void pair_stage(float* x, int32_t N, int32_t M, const float* T, const float* S) {
  const int32_t mid = M / 2;
  for (int32_t b = 0; b < N; b += 2 * M) {
    float* blk = x + 2 * size_t(b);
    for (int32_t part = 0; part < 2; ++part) {
      const float p0 = blk[part];
      const float p1 = blk[2 * M + part];
      blk[part] = p0 + p1;
      blk[2 * M + part] = p0 - p1;
    }
    for (int32_t k0 = 1; k0 <= mid; k0 += 4) {
      const V8 t = paired(T + k0);
      const V8 s = paired(S + k0);
      const V8 u = load8(blk + 2 * (M + k0));
      const V8 v = reversed_pairs(load8(blk + 2 * (2 * M - k0 - 3)));
      const V8 a = load8(blk + 2 * k0);
      const V8 e = reversed_pairs(load8(blk + 2 * (M - k0 - 3)));
      const V8 tt = u + t * v;
      const V8 y = v - s * tt;
      const V8 xx = tt + t * y;
      store8(blk + 2 * k0, a + xx);
      store8(blk + 2 * (M + k0), a - xx);
      store8(blk + 2 * (M - k0 - 3), reversed_pairs(e - y));
      store8(blk + 2 * (2 * M - k0 - 3), reversed_pairs(e + y));
    }
  }
}

// The rows of a 4 x 4 matrix of pairs become its columns.
LANES_INLINE void transpose_pairs(V8* r) {
  const V8 t0 = __builtin_shufflevector(r[0], r[1], 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 t1 = __builtin_shufflevector(r[0], r[1], 2, 3, 10, 11, 6, 7, 14, 15);
  const V8 t2 = __builtin_shufflevector(r[2], r[3], 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 t3 = __builtin_shufflevector(r[2], r[3], 2, 3, 10, 11, 6, 7, 14, 15);
  r[0] = __builtin_shufflevector(t0, t2, 0, 1, 2, 3, 8, 9, 10, 11);
  r[1] = __builtin_shufflevector(t1, t3, 0, 1, 2, 3, 8, 9, 10, 11);
  r[2] = __builtin_shufflevector(t0, t2, 4, 5, 6, 7, 12, 13, 14, 15);
  r[3] = __builtin_shufflevector(t1, t3, 4, 5, 6, 7, 12, 13, 14, 15);
}

// MODE -2 or 2 on one line of N >= 64 values.
template <int MODE>
LANES_INLINE void pair_line(const TransformStages& st, int32_t N, std::complex<float>* line,
                            FhtLineWork* kept) {
  const int32_t n4 = N / 4;
  const int32_t h = N / 2;
  // The quarters (N/4 vectors), then the line of pairs (N/4 vectors).
  Scratch work(2 * size_t(n4), kept);
  V8* z = work.get();
  float* x = reinterpret_cast<float*>(work.get() + n4);
  const float* in = reinterpret_cast<const float*>(line);
  const int32_t* rev = st.rev.data();
  // The vector of values i0..i0+3 as the work pairs, for position rev(i0).
  const auto loaded = [&](int32_t i0) LANES {
    const V8 v = load8(in + 2 * size_t(i0));
    if constexpr (MODE != 2) return v;
    // Below N/2 or from it on (where N/2 itself follows the same rule);
    // value 0 is its own.
    const V8 w = inverse_pair(i0 < h ? 1 : h, h, v, mirror_pairs(in, N, i0));
    return i0 == 0 ? first_pair_from(v, w) : w;
  };
  if (n4 >= 64) {
    // Each group of eight positions filled whole and taken through the
    // first three stages at once: position p holds the values from
    // 4 rev(p), and rev(p) = rev[4 p].
    const V8 t1 = splat(st.T[1]), s1 = splat(st.S[1]), t2 = splat(st.T[2]),
             s2 = splat(st.S[2]);
    for (int32_t d0 = 0; d0 < n4; d0 += 8) {
      V8 v[8];
      for (int32_t t = 0; t < 8; ++t) v[t] = loaded(4 * rev[4 * (d0 + t)]);
      first_stages_of_group(v, t1, s1, t2, s2);
      for (int32_t t = 0; t < 8; ++t) z[d0 + t] = v[t];
    }
  } else {
    for (int32_t i0 = 0; i0 < N; i0 += 4) z[rev[i0]] = loaded(i0);
  }
  lane_core(z, n4, st, n4 >= 64);
  constexpr int32_t kQuarter[4] = {0, 2, 1, 3};  // the quarter in each pair of lanes
  for (int32_t p0 = 0; p0 < n4; p0 += 4) {
    V8 r[4] = {z[p0], z[p0 + 1], z[p0 + 2], z[p0 + 3]};
    transpose_pairs(r);
    for (int32_t j = 0; j < 4; ++j) store8(x + 2 * size_t(kQuarter[j] * n4 + p0), r[j]);
  }
  for (int32_t M = n4; M < N; M *= 2)
    pair_stage(x, N, M, st.T.data() + (M - 4), st.S.data() + (M - 4));

  const BySqrtN<V8> s = by_sqrt_n<V8>(N);
  const V8 c = splat(0.5f / std::sqrt(static_cast<float>(N)));
  float* out = reinterpret_cast<float*>(line);
  for (int32_t i0 = 0; i0 < N; i0 += 4) {
    const V8 v = load8(x + 2 * size_t(i0));
    V8 w;
    if constexpr (MODE == 2) {
      w = unload_pair<2>(0, h, v, v, s, c);
    } else {
      // Below N/2 or above it; values 0 and N/2 have rules of their own.
      w = unload_pair<MODE>(i0 < h ? 1 : h + 1, h, v, mirror_pairs(x, N, i0), s, c);
      if (i0 == 0 || i0 == h) w = first_pair_from(unload_pair<MODE>(i0, h, v, v, s, c), w);
    }
    store8(out + 2 * size_t(i0), w);
  }
}

// ---------------------------------------------------------------------------
// Eight real lines already side by side: the Hartley core alone.

// As load_first_stages without the loading rules: value i of every line from
// in[8 i .. 8 i + 7], into its bit-reversed place, through the first three
// stages (N >= 64).
LANES_INLINE void lanes_first_stages(const float* in, int32_t N, const TransformStages& st,
                                     V8* w) {
  const int32_t n8 = N / 8;
  const int32_t* rev = st.rev.data();
  const V8 t1 = splat(st.T[1]), s1 = splat(st.S[1]), t2 = splat(st.T[2]), s2 = splat(st.S[2]);
  for (int32_t mid = 0; mid < n8 / 8; ++mid) {
    for (int32_t lo = 0; lo < 8; ++lo) {
      // Values hi * N/8 + 8 mid + lo in bit-reversed order of hi.
      const float* p = in + 8 * size_t(8 * mid + lo);
      const size_t step = 8 * size_t(n8);
      V8 v[8] = {load8(p), load8(p + 4 * step), load8(p + 2 * step), load8(p + 6 * step),
                 load8(p + step), load8(p + 5 * step), load8(p + 3 * step), load8(p + 7 * step)};
      first_stages_of_group(v, t1, s1, t2, s2);
      const int32_t d0 = rev[8 * mid + lo];
      for (int32_t t = 0; t < 8; ++t) w[d0 + t] = v[t];
    }
  }
}

}  // namespace

CORVANTA_CLONES void fht_hartley_lanes(const FhtTableView& tables, int32_t N, const float* in,
                                       float* out, FhtLineWork* kept) {
  const TransformStages& st = *tables.stages;
  Scratch work(static_cast<size_t>(N), kept);
  V8* w = work.get();
  const bool blocked = N >= 64;
  if (blocked) {
    lanes_first_stages(in, N, st, w);
  } else {
    for (int32_t i = 0; i < N; ++i) w[st.rev[size_t(i)]] = load8(in + 8 * size_t(i));
  }
  lane_core(w, N, st, blocked);
  for (int32_t i = 0; i < N; ++i) store8(out + 8 * size_t(i), w[i]);
}

CORVANTA_CLONES void fht_eight_lines(const FhtTableView& tables, int32_t N,
                                     std::complex<float>* const* lines, int32_t MODE,
                                     FhtLineWork* work) {
  const TransformStages& st = *tables.stages;
  switch (MODE) {
    case -3: eight_lines<-3>(st, N, lines, work); break;
    case -2: eight_lines<-2>(st, N, lines, work); break;
    case -1: eight_lines<-1>(st, N, lines, work); break;
    case 1: eight_lines<1>(st, N, lines, work); break;
    case 2: eight_lines<2>(st, N, lines, work); break;
    default: break;
  }
}

CORVANTA_CLONES void fht_four_lines(const FhtTableView& tables, int32_t N,
                                    std::complex<float>* const* lines, int32_t MODE,
                                    FhtLineWork* work) {
  const TransformStages& st = *tables.stages;
  if (MODE == -2)
    four_lines<-2>(st, N, lines, work);
  else if (MODE == 2)
    four_lines<2>(st, N, lines, work);
}

CORVANTA_CLONES void fht_wide_line(const FhtTableView& tables, int32_t N,
                                   std::complex<float>* line, int32_t MODE, FhtLineWork* work) {
  const TransformStages& st = *tables.stages;
  switch (MODE) {
    case -3: wide_line<-3>(st, N, line, work); break;
    case -2: pair_line<-2>(st, N, line, work); break;
    case -1: wide_line<-1>(st, N, line, work); break;
    case 1: wide_line<1>(st, N, line, work); break;
    case 2: pair_line<2>(st, N, line, work); break;
    default: break;
  }
}

}  // namespace corvanta
