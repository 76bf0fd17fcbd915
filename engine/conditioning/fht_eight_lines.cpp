// Eight lines side by side, lane j of every vector from line j: the lines
// are gathered into the lanes as they are loaded, go through the stages
// together and are scattered back as they are unloaded.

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

}  // namespace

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

}  // namespace corvanta
