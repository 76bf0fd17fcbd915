#include "engine/picking/find_peaks_2009_columns.h"

#include <cstddef>

#include "engine/modules/cpu_targets.h"
#include "engine/modules/lanes.h"

namespace corvanta {

namespace {

// Value i of a contrast line, or values i..i+7.
LANES_INLINE float at1(const float* line, size_t i) { return line[i]; }
LANES_INLINE V8 at8(const float* line, size_t i) { return load8(line + i); }

// The cheap tests of the contrast d at index i of the own line dc, as one
// row (float) or eight (V8): contrast over W at least AMPMIN (d < least is
// d / W < AMPMIN), strictly above the contrasts of the rows above and below
// and, for inclined events, of the six neighbours in the columns to either
// side. A NaN contrast fails no test, as in the one-row form.
template <class V, V (*at)(const float*, size_t)>
LANES_INLINE auto cheap_tests(const float* dl, const float* dc, const float* dr, size_t i,
                              float least, bool inclined) {
  const V d = at(dc, i);
  auto m = !(d < least) && !(at(dc, i - 1) >= d) && !(at(dc, i + 1) >= d);
  if (inclined)
    m = m && !(at(dl, i - 1) >= d) && !(at(dl, i) >= d) && !(at(dl, i + 1) >= d) &&
        !(at(dr, i - 1) >= d) && !(at(dr, i) >= d) && !(at(dr, i + 1) >= d);
  return m;
}

}  // namespace

// Each row's sum is a chain of J additions; 32 rows at once keep four
// chains going side by side, so that each addition need not wait for the
// one before.
CORVANTA_CLONES void widen_column(float* t, const float* r, int32_t first, int32_t last,
                                  int32_t a, int32_t J) {
  int32_t row = first;
  for (; row + 32 <= last + 1; row += 32) {
    V8 sum[4] = {};
    for (int32_t k = 1; k <= J; ++k) {
      const float* below = r + row + a + k;
      const float* above = r + row - a - k;
      for (int32_t q = 0; q < 4; ++q) sum[q] += load8(below + 8 * q) + load8(above + 8 * q);
    }
    for (int32_t q = 0; q < 4; ++q) store8(t + row + 8 * q, load8(t + row + 8 * q) + sum[q]);
  }
  for (; row + 8 <= last + 1; row += 8) {
    V8 sum{};
    for (int32_t k = 1; k <= J; ++k) sum += load8(r + row + a + k) + load8(r + row - a - k);
    store8(t + row, load8(t + row) + sum);
  }
  for (; row <= last; ++row) {
    float sum = 0.0f;
    for (int32_t k = 1; k <= J; ++k) sum += r[row + a + k] + r[row - a - k];
    t[row] += sum;
  }
}

CORVANTA_CLONES void column_contrasts(const float* t, int32_t first, int32_t last, int32_t W,
                                      float* d) {
  int32_t row = first;
  for (; row + 8 <= last + 1; row += 8)
    store8(d + (row - first),
           load8(t + row) - (load8(t + row - W) + load8(t + row + W)) / 2.0f);
  for (; row <= last; ++row) d[row - first] = t[row] - (t[row - W] + t[row + W]) / 2.0f;
}

// Eight rows at once. Built twice, it must throw nothing (see
// CORVANTA_CLONES).
CORVANTA_CLONES bool column_candidates(
    const float* dl, const float* dc, const float* dr, const int32_t* blanked, int32_t JSS,
    int32_t r1, int32_t r2, float least, bool inclined, std::vector<Candidate>& out) noexcept {
  try {
    int32_t K = r1;
    for (; K + 8 <= r2 + 1; K += 8) {
      const size_t i = size_t(K - r1 + 1);  // row K in the contrast lines
      // Most rows fall below the threshold; their neighbours go unread.
      if (!any(!(at8(dc, i) < least))) continue;
      I8 free;
      __builtin_memcpy(&free, blanked + (K - JSS), sizeof free);
      const I8 m = (free == 0) & cheap_tests<V8, at8>(dl, dc, dr, i, least, inclined);
      if (!any(m)) continue;
      for (int32_t t = 0; t < 8; ++t)
        if (m[t]) out.push_back({K + t, dc[i + size_t(t)]});
    }
    for (; K <= r2; ++K) {
      const size_t i = size_t(K - r1 + 1);
      if (!blanked[K - JSS] && cheap_tests<float, at1>(dl, dc, dr, i, least, inclined))
        out.push_back({K, dc[i]});
    }
  } catch (...) {
    return false;
  }
  return true;
}

void keep_above(std::vector<Candidate>& list, const float* n, int32_t r1) {
  std::erase_if(list, [&](const Candidate& c) {
    const size_t i = size_t(c.K - r1 + 1);
    return n[i - 1] >= c.contrast || n[i] >= c.contrast || n[i + 1] >= c.contrast;
  });
}

}  // namespace corvanta
