#include "engine/picking/trace_stats.h"

#include <algorithm>
#include <new>

#include "common/parallel_range.h"
#include "engine/modules/cpu_targets.h"
#include "engine/modules/lanes.h"

namespace corvanta {

namespace {

// X and the weak mark of one position from its three window sums (centre,
// one width up, one width down), with the operations of a trace point.
template <class V, class M>
LANES_INLINE void point_value(V s0, V su, V sd, V pk, V fw, V ampmin, V& X, M& weak) {
  const V U = (s0 - su) * pk / fw;
  const V L = (s0 - sd) * pk / fw;
  X = (U + L) / 2.0f;
  weak = (L < U ? L : U) <= ampmin;  // std::min(U, L)
}

CORVANTA_CLONES void trace_points_row(
    const float* s0, const float* su, const float* sd, int32_t LX, float pk, float fw,
    float ampmin, float* X, int32_t* weak) {
  int32_t c = 0;
  const V8 pkv = splat(pk), fwv = splat(fw), av = splat(ampmin);
  for (; c + 8 <= LX; c += 8) {
    V8 x;
    I8 w;
    point_value(load8(s0 + c), load8(su + c), load8(sd + c), pkv, fwv, av, x, w);
    store8(X + c, x);
    const I8 one = w & 1;
    __builtin_memcpy(weak + c, &one, sizeof one);
  }
  for (; c < LX; ++c) {
    float x;
    bool w;
    point_value(s0[c], su[c], sd[c], pk, fw, ampmin, x, w);
    X[c] = x;
    weak[c] = w;
  }
  for (int32_t t = 0; t < 8; ++t) {
    X[LX + t] = X[t % LX];
    weak[LX + t] = weak[t % LX];
  }
}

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

// Rows from..to-1 of a window (from its top row `first`, rows NBCOL apart)
// added into acc, row after row, eight columns at once.
CORVANTA_CLONES void add_rows(float* acc, const float* first, int32_t NBCOL, int32_t from,
                              int32_t to, int32_t LX) {
  for (int32_t j = from; j < to; ++j) {
    const float* row = first + size_t(j) * size_t(NBCOL);
    int32_t c = 0;
    for (; c + 8 <= LX; c += 8) store8(acc + c, load8(acc + c) + load8(row + c));
    for (; c < LX; ++c) acc[c] += row[c];
  }
}

}  // namespace

WindowSums::WindowSums(int32_t NBDATA, int32_t LX,
                       std::vector<float, UninitialisedAllocator<float>>& storage)
    : NBDATA_(NBDATA), LX_(LX), width_(size_t(std::max(NBDATA, 0)), 0) {
  storage.resize(size_t(std::max(NBDATA, 0)) * size_t(std::max(LX, 0)));
  sums_ = storage.data();
}

void WindowSums::reach(std::span<const float> image, int32_t NBCOL, int32_t W,
                       std::span<const Run> needed) {
  // The rows asked for gather around the candidates, and a row new to the
  // sums adds all W image rows where one carried on adds a few: the runs go
  // in short pieces, taken as threads come free, each thread looking over
  // its own piece for the rows still to widen.
  constexpr int32_t kPiece = 256;
  std::vector<Run> pieces;
  for (const Run& run : needed) {
    const int32_t last = std::min(run.last, NBDATA_ - W + 1);
    for (int32_t top = std::max(run.first, 1); top <= last; top += kPiece)
      pieces.push_back({top, std::min(last, top + kPiece - 1)});
  }
  if (pieces.empty()) return;
  const bool done =
      parallel_range_dynamic(0, static_cast<int32_t>(pieces.size()) - 1, 1, [&](int32_t k) {
        for (int32_t top = pieces[size_t(k)].first; top <= pieces[size_t(k)].last; ++top) {
          int32_t& reached = width_[size_t(top - 1)];
          if (reached >= W) continue;
          float* acc = sums_ + size_t(top - 1) * size_t(LX_);
          if (reached == 0) std::fill(acc, acc + LX_, 0.0f);
          const float* first = image.data() + size_t(top - 1) * size_t(NBCOL);
          add_rows(acc, first, NBCOL, reached, W, LX_);
          reached = W;
        }
      });
  if (!done) throw std::bad_alloc();
}

TraceRows::TraceRows(const WindowSums& sums, int32_t LX, int32_t NBDATA, int32_t W,
                     int32_t PKPIK, float AMPMIN, int32_t band, TraceRowsStore& store)
    : W(W),
      first_row(W / 2 + W + 1),
      last_row(NBDATA - W / 2 - W),
      stride(LX + 8),
      sums_(sums),
      LX_(LX),
      PKPIK_(PKPIK),
      AMPMIN_(AMPMIN),
      capacity_(2 * std::max(band, 1)) {
  const size_t values = size_t(capacity_) * size_t(stride);
  if (store.X.size() < values) store.X.resize(values);
  if (store.weak.size() < values) store.weak.resize(values);
  X_ = store.X.data();
  weak_ = store.weak.data();
}

void TraceRows::reach(int64_t first, int64_t last) {
  first = std::max<int64_t>(first, first_row);
  last = std::min<int64_t>(last, last_row);
  if (first > last) return;
  // Rows held that are still asked for; a gap starts the band afresh.
  if (count_ == 0 || first >= base_row + count_) {
    base_row = first;
    count_ = 0;
  }
  const int32_t h = W / 2;
  const float pk = static_cast<float>(PKPIK_);
  const float fw = static_cast<float>(W);
  for (int64_t x = base_row + count_; x <= last; ++x) {
    if (x - base_row == capacity_) {
      // Full: the rows from `first` on move to the front.
      const size_t keep = size_t(base_row + count_ - first);
      const size_t from = size_t(first - base_row) * size_t(stride);
      std::copy_n(X_ + from, keep * size_t(stride), X_);
      std::copy_n(weak_ + from, keep * size_t(stride), weak_);
      base_row = first;
      count_ = int64_t(keep);
    }
    const size_t at = size_t(x - base_row) * size_t(stride);
    trace_points_row(sums_.row(x - h), sums_.row(x - h - W), sums_.row(x - h + W), LX_, pk, fw,
                     AMPMIN_, X_ + at, weak_ + at);
    ++count_;
  }
}

CORVANTA_CLONES void TRACE_STATS(
    const TraceRows& rows, int32_t N0, int32_t K, int32_t LX, std::span<const int32_t> col_off,
    std::span<const int32_t> row_off, int32_t NBCOL, std::span<const float> SrcImage, bool rough,
    std::span<const float> weights, LaneStats& out) {
  const int32_t W = rows.W;
  const int32_t h = W / 2;
  I8 weak{};
  V8 sum_x{}, sum_x2{}, R{};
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
    const V8 X = load8(rows.X() + at);
    I8 w;
    __builtin_memcpy(&w, rows.weak() + at, sizeof w);
    weak += w;
    ++n;
    sum_x += X;
    sum_x2 += X * X;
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
  out.n = n;
  for (int32_t t = 0; t < 8; ++t) {
    out.weak[t] = weak[t];
    out.sum_x[t] = sum_x[t];
    out.sum_x2[t] = sum_x2[t];
    out.R[t] = R[t];
  }
}

namespace {

// G groups at once: their sums are independent chains, so their additions
// overlap instead of waiting on one another.
template <int G>
LANES_INLINE void sums_of_groups(const float* X, const int32_t* weak, const int64_t* base,
                                 const int64_t* const* offset, int32_t npix, LaneStats* out) {
  I8 w[G] = {};
  V8 sx[G] = {}, sx2[G] = {};
  const float* xg[G];
  const int32_t* wg[G];
  for (int32_t g = 0; g < G; ++g) {
    xg[g] = X + base[g];
    wg[g] = weak + base[g];
  }
  for (int32_t i = 0; i < npix; ++i) {
    for (int32_t g = 0; g < G; ++g) {
      const int64_t o = offset[g][i];
      const V8 x = load8(xg[g] + o);
      I8 k;
      __builtin_memcpy(&k, wg[g] + o, sizeof k);
      w[g] += k;
      sx[g] += x;
      sx2[g] += x * x;
    }
  }
  for (int32_t g = 0; g < G; ++g) {
    out[g].n = npix;
    for (int32_t t = 0; t < 8; ++t) {
      out[g].weak[t] = w[g][t];
      out[g].sum_x[t] = sx[g][t];
      out[g].sum_x2[t] = sx2[g][t];
      out[g].R[t] = 0.0f;
    }
  }
}

}  // namespace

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
