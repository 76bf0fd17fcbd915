// One complex line of MODE -2 or 2, its two parts (WR and WI) side by side:
// a vector holds four neighbouring values, each as the pair (WR, WI), just
// as the line holds (Re, Im), so loading and unloading move whole vectors.
// Bit-reversed, the line falls into four quarters that the stages up to
// half-block N/8 never mix; value 4m + j goes to position rev(4m) of
// quarter rev2(j), so the vectors of four neighbouring values, as loaded,
// hold the four quarters side by side. Those stages run on them; the
// quarters come back in natural order, and the last two stages run there,
// four neighbouring rotations at a time.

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

// As wide_stage of the one-pass line on pairs: the stage of half-block M
// (M >= 8) on a line of N pairs in natural order, four neighbouring
// rotations at a time. In the last group of a block, k = M/2 is the highest
// pair: both its pairs of values are the same two, and the reversed stores
// come after the forward ones, as the writes of one rotation do.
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
  const auto loaded = [&](int32_t i0) LANES_LAMBDA {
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

}  // namespace

CORVANTA_CLONES void fht_pair_line(const FhtTableView& tables, int32_t N,
                                   std::complex<float>* line, int32_t MODE, FhtLineWork* work) {
  const TransformStages& st = *tables.stages;
  if (MODE == -2)
    pair_line<-2>(st, N, line, work);
  else if (MODE == 2)
    pair_line<2>(st, N, line, work);
}

}  // namespace corvanta
