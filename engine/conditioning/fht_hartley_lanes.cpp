// Eight real lines already side by side, for callers that keep their lines
// so: the Hartley core alone, without the loading and unloading rules.

#include <cstddef>
#include <cstdint>

#include "engine/conditioning/fht_core_lanes.h"
#include "engine/conditioning/fht_lane_stages.h"
#include "engine/modules/cpu_targets.h"
#include "engine/modules/lanes.h"

namespace corvanta {

namespace {

// As load_first_stages of the eight lines without the loading rules: value
// i of every line from in[8 i .. 8 i + 7], into its bit-reversed place,
// through the first three stages (N >= 64).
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

}  // namespace corvanta
