// Four complex lines side by side, each vector the value of one index in
// all four: real and imaginary part of line 0, then of lines 1, 2 and 3.
// The real and the imaginary parts are the two lines a two-pass MODE (-2 or
// 2) transforms, so one pass over the vectors transforms both, and loading
// and unloading move whole complex values.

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

// Loading, bit reversal and the first three stages in one pass, as
// load_first_stages of the eight lines, for four complex lines (N >= 64).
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

}  // namespace

CORVANTA_CLONES void fht_four_lines(const FhtTableView& tables, int32_t N,
                                    std::complex<float>* const* lines, int32_t MODE,
                                    FhtLineWork* work) {
  const TransformStages& st = *tables.stages;
  if (MODE == -2)
    four_lines<-2>(st, N, lines, work);
  else if (MODE == 2)
    four_lines<2>(st, N, lines, work);
}

}  // namespace corvanta
