#include "engine/picking/trace_points.h"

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

// X and the weak marks of one row of positions from the window sums of its
// centre, upper and lower windows, eight columns at once; then the row's
// first eight columns again past column LX.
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

}  // namespace corvanta
