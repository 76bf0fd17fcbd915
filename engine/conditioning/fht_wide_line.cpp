// One line of a one-pass MODE (-3, -1, 1), eight neighbouring values at
// once: loaded into its eighths, which the stages up to half-block N/16
// transform as eight lines side by side, then the last three stages on the
// line in natural order, eight neighbouring rotations at a time.

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>

#include "engine/conditioning/fht_core_lanes.h"
#include "engine/conditioning/fht_lane_stages.h"
#include "engine/conditioning/fht_lane_values.h"
#include "engine/modules/cpu_targets.h"
#include "engine/modules/lanes.h"

namespace corvanta {

namespace {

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

}  // namespace

CORVANTA_CLONES void fht_wide_line(const FhtTableView& tables, int32_t N,
                                   std::complex<float>* line, int32_t MODE, FhtLineWork* work) {
  const TransformStages& st = *tables.stages;
  switch (MODE) {
    case -3: wide_line<-3>(st, N, line, work); break;
    case -1: wide_line<-1>(st, N, line, work); break;
    case 1: wide_line<1>(st, N, line, work); break;
    default: break;
  }
}

}  // namespace corvanta
