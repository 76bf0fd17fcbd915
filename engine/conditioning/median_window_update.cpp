#include "engine/conditioning/median_window_update.h"

#include "engine/modules/cpu_targets.h"
#include "engine/modules/lanes.h"

namespace corvanta {
namespace {

[[gnu::always_inline]] inline int32_t lane_sum(I8 v) {
  v += __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3);
  v += __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5);
  v += __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
  return v[0];
}

}  // namespace

// The ranks are found by counting rather than by walking the list, so that
// every pass over the window is a branch-free run of vector compares. The
// list orders the window by descending value, so:
// - the last rank whose value is >= NEW is the number of values >= NEW;
// - the first rank whose value is <= NEW is one more than the number of
//   values > NEW.
// Rank MRANK holds PREV, which bounds both searches of the walk (MRANK - 1
// to N, 1 to MRANK), so the counts land where the walk stops.
CORVANTA_CLONES void MEDIAN_WINDOW_UPDATE(int32_t N, std::span<float> A,
                                          std::span<int32_t> INDEX, float PREV,
                                          [[maybe_unused]] int32_t MRANK, float NEW) {
  float* values = A.data();
  int32_t* idx = INDEX.data();   // idx[r] holds rank r + 1
  const int32_t marker = N + 1;  // position NEW takes before the buffer shifts
  const int32_t whole = N & ~7;

  // a: the rank of the oldest value (position 1), from 0; the counts of the
  // values above NEW and equal to it. Compares give -1 in a true lane.
  I8 a8{}, greater8{}, equal8{};
  const I8 ones = I8{} + 1;
  const V8 entering = V8{NEW, NEW, NEW, NEW, NEW, NEW, NEW, NEW};
  I8 rank8{0, 1, 2, 3, 4, 5, 6, 7};
  for (int32_t i = 0; i < whole; i += 8) {
    const V8 v = load8(values + i);
    greater8 -= v > entering;
    equal8 -= v == entering;
    a8 += (load8(idx + i) == ones) & rank8;
    rank8 += 8;
  }
  int32_t a = lane_sum(a8), greater = lane_sum(greater8), equal = lane_sum(equal8);
  for (int32_t i = whole; i < N; ++i) {
    greater += values[i] > NEW ? 1 : 0;
    equal += values[i] == NEW ? 1 : 0;
    a += idx[i] == 1 ? i : 0;
  }

  // NEW goes in before rank p (from 0) of the list that still holds the
  // oldest value: after the values equal to it when NEW < PREV, before them
  // otherwise. The oldest value then leaves and NEW ends at rank q: ranks
  // a + 1 .. q move up one place, or ranks q .. a - 1 down one.
  const int32_t p = greater + (NEW < PREV ? equal : 0);
  const int32_t q = a < p ? p - 1 : p;
  const int32_t up_from = a < p ? a : 0, up_to = a < p ? q - 1 : -1;  // take rank + 1
  const int32_t down_from = a < p ? 0 : q + 1, down_to = a < p ? -1 : a;  // take rank - 1

  // One pass moves the ranks, puts NEW in and shifts the buffer one place
  // to the front, the positions with it. Every vector is loaded and stored
  // whole at the same places as in the count, never over values just
  // written one at a time, so no load waits for a store to drain.
  values[N] = NEW;
  I8 k8{0, 1, 2, 3, 4, 5, 6, 7};
  I8 previous{};  // ranks 8 below, as they were
  int32_t before = 0;  // the rank below the first one of the tail, as it was
  if (whole > 0) {
    V8 v = load8(values);
    I8 r = load8(idx);
    for (int32_t i = 0; i < whole; i += 8) {
      V8 next_v;
      I8 next_r;
      if (i + 8 < whole) {
        next_v = load8(values + i + 8);
        next_r = load8(idx + i + 8);
      } else {  // lane 0 only is read
        next_v = V8{values[i + 8]};
        next_r = I8{} + (i + 8 < N ? idx[i + 8] : 0);
      }
      const I8 above = __builtin_shufflevector(r, next_r, 1, 2, 3, 4, 5, 6, 7, 8);
      const I8 below = __builtin_shufflevector(previous, r, 7, 8, 9, 10, 11, 12, 13, 14);
      I8 moved = ((k8 >= up_from) & (k8 <= up_to)) ? above : r;
      moved = ((k8 >= down_from) & (k8 <= down_to)) ? below : moved;
      moved = k8 == q ? I8{} + marker : moved;
      store8(values + i, __builtin_shufflevector(v, next_v, 1, 2, 3, 4, 5, 6, 7, 8));
      store8(idx + i, moved - ones);
      previous = r;
      v = next_v;
      r = next_r;
      k8 += 8;
    }
    before = previous[7];
  }
  for (int32_t i = whole; i < N; ++i) {
    const int32_t here = idx[i];
    const int32_t after = i + 1 < N ? idx[i + 1] : 0;
    int32_t moved = here;
    if (i >= up_from && i <= up_to) moved = after;
    if (i >= down_from && i <= down_to) moved = before;
    if (i == q) moved = marker;
    before = here;
    idx[i] = moved - 1;
    values[i] = values[i + 1];
  }
}

}  // namespace corvanta
