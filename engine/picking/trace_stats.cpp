#include "engine/picking/trace_stats.h"

#include "engine/modules/cpu_targets.h"
#include "engine/modules/lanes.h"

namespace corvanta {

namespace {

// Eight neighbouring columns from column c (0-based) of an image row,
// around the hole past column LX.
LANES_INLINE V8 columns8(const float* row, int32_t c, int32_t LX) {
  if (c + 8 <= LX) return load8(row + c);
  V8 v;
  for (int32_t t = 0; t < 8; ++t) v[t] = row[(c + t) % LX];
  return v;
}

// Weighted squared difference of two window profiles, by the top rows of
// the windows, eight neighbouring columns at once.
LANES_INLINE V8 profile_change(const float* image, int32_t NBCOL, int32_t LX, int32_t c1,
                               int64_t top1, int32_t c2, int64_t top2, const float* weights,
                               int32_t W) {
  V8 s{};
  for (int32_t j = 0; j < W; ++j) {
    const V8 a = columns8(image + size_t(top1 - 1 + j) * size_t(NBCOL), c1, LX);
    const V8 b = columns8(image + size_t(top2 - 1 + j) * size_t(NBCOL), c2, LX);
    const V8 e = splat(weights[j]) * (a - b);
    s += e * e;
  }
  return s;
}

// The trace sums of eight candidates, one lane each, a usable point at a
// time in list order: the weak count, and X and X squared summed.
struct LaneSums {
  I8 weak{};
  V8 sum_x{}, sum_x2{};

  // The point whose eight values start at X and its weak marks at `marks`.
  LANES_INLINE void add(const float* X, const int32_t* marks) {
    const V8 x = load8(X);
    I8 w;
    __builtin_memcpy(&w, marks, sizeof w);
    weak += w;
    sum_x += x;
    sum_x2 += x * x;
  }

  // The sums of n usable points, with the roughness totals R.
  LANES_INLINE void store(int32_t n, V8 R, LaneStats& out) const {
    out.n = n;
    for (int32_t t = 0; t < 8; ++t) {
      out.weak[t] = weak[t];
      out.sum_x[t] = sum_x[t];
      out.sum_x2[t] = sum_x2[t];
      out.R[t] = R[t];
    }
  }
};

// G groups at once: their sums are independent chains, so their additions
// overlap instead of waiting on one another.
template <int G>
LANES_INLINE void sums_of_groups(const float* X, const int32_t* weak, const int64_t* base,
                                 const int64_t* const* offset, int32_t npix, LaneStats* out) {
  LaneSums sums[G];
  const float* xg[G];
  const int32_t* wg[G];
  for (int32_t g = 0; g < G; ++g) {
    xg[g] = X + base[g];
    wg[g] = weak + base[g];
  }
  for (int32_t i = 0; i < npix; ++i)
    for (int32_t g = 0; g < G; ++g) {
      const int64_t o = offset[g][i];
      sums[g].add(xg[g] + o, wg[g] + o);
    }
  for (int32_t g = 0; g < G; ++g) sums[g].store(npix, V8{}, out[g]);
}

}  // namespace

CORVANTA_CLONES void TRACE_STATS(
    const TraceRows& rows, int32_t N0, int32_t K, int32_t LX, std::span<const int32_t> col_off,
    std::span<const int32_t> row_off, int32_t NBCOL, std::span<const float> SrcImage, bool rough,
    std::span<const float> weights, LaneStats& out) {
  const int32_t W = rows.W;
  const int32_t h = W / 2;
  LaneSums sums;
  V8 R{};
  int32_t n = 0;
  int32_t first_c = 0, last_c = 0;
  int64_t first_top = 0, last_top = 0;
  const float* image = SrcImage.data();
  for (size_t i = 0; i < col_off.size(); ++i) {
    const int64_t x = int64_t{K} + row_off[i];
    if (x < rows.first_row || x > rows.last_row) continue;  // a window past the image
    int32_t c = N0 - 1 + col_off[i];
    if (c >= LX) c -= LX;
    const size_t at = size_t(x - rows.base_row) * size_t(rows.stride) + size_t(c);
    sums.add(rows.X() + at, rows.weak() + at);
    ++n;
    if (rough) {
      const int64_t top = x - h;
      if (n == 1) {
        first_c = c;
        first_top = top;
      } else {
        R += profile_change(image, NBCOL, LX, c, top, last_c, last_top, weights.data(), W);
      }
      last_c = c;
      last_top = top;
    }
  }
  // Around the hole: the last profile against the first.
  if (rough && n >= 2)
    R += profile_change(image, NBCOL, LX, first_c, first_top, last_c, last_top, weights.data(), W);
  sums.store(n, R, out);
}

CORVANTA_CLONES void trace_sums(
    const TraceRows& rows, int32_t groups, const int64_t* base,
    const int64_t* const* offset, int32_t npix, LaneStats* out) {
  const float* X = rows.X();
  const int32_t* weak = rows.weak();
  switch (groups) {
    case 4: sums_of_groups<4>(X, weak, base, offset, npix, out); break;
    case 3: sums_of_groups<3>(X, weak, base, offset, npix, out); break;
    case 2: sums_of_groups<2>(X, weak, base, offset, npix, out); break;
    case 1: sums_of_groups<1>(X, weak, base, offset, npix, out); break;
    default: break;
  }
}

}  // namespace corvanta
