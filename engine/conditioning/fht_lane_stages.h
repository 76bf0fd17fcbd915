#pragma once
// The Hartley stages on vectors whose lanes are separate lines, shared by
// every form of the transform that runs eight values to an operation
// (fht_core_lanes.h), with the same operations in the same order as the
// one-line transform, so every lane keeps its bits. Included only by the
// files of the kernels built twice (engine/modules/cpu_targets.h), each of
// which takes these helpers as its own (an unnamed namespace): always
// inlined, built for the kernel's targets and optimised as its file's own
// helpers, which GCC turns into the tighter code.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/conditioning/fht_core.h"
#include "engine/modules/engine_state.h"
#include "engine/modules/lanes.h"

namespace corvanta {
namespace {

// Stages of blocks up to this many vectors (16 KiB) run piece by piece, so
// that the piece stays in the first-level cache through them.
inline constexpr int32_t kPiece = 512;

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

}  // namespace
}  // namespace corvanta
