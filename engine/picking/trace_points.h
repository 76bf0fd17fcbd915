#pragma once
// The values that a trace point of a sinusoid candidate contributes to the
// trace statistics: the mean X of its two side contrasts, and whether it is
// weak. They depend only on the point's grid position and the window width,
// so they are worked out once per position and width, from window sums of
// the image carried on from one width to the next.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/modules/engine_state.h"

namespace corvanta {

// Sums of the image over W rows from each top row 1..NBDATA, columns
// 0..LX-1. A row's sum is carried on row after row from the width it last
// reached, which gives the very bits of a fresh sum; only rows that are
// asked for are worked out.
class WindowSums {
 public:
  // The sums are kept in `storage`, which grows to NBDATA * LX values.
  // Throws std::bad_alloc.
  WindowSums(int32_t NBDATA, int32_t LX,
             std::vector<float, UninitialisedAllocator<float>>& storage);
  // Top rows first..last.
  struct Run {
    int32_t first, last;
  };
  // Brings every top row of the runs (in order, apart, within
  // 1..NBDATA - W + 1) to width W, in parallel. Throws std::bad_alloc.
  void reach(std::span<const float> image, int32_t NBCOL, int32_t W,
             std::span<const Run> needed);
  const float* row(int64_t top) const { return sums_ + size_t(top - 1) * size_t(LX_); }

 private:
  int32_t NBDATA_, LX_;
  float* sums_;
  std::vector<int32_t> width_;  // per top row; 0: not started
};

// Where a TraceRows keeps its rows, kept by a thread from one bunch and
// width to the next: taken fresh for each, their pages were faulted in anew
// every time, and with many threads those faults held all of them up. Rows
// are written whole before they are read.
struct TraceRowsStore {
  std::vector<float> X;
  std::vector<int32_t> weak;
};

// X and the weak mark of the trace point positions of width W for a band of
// rows that moves down the grid: rows first_row..last_row can be usable
// (their three windows lie within rows 1..NBDATA); row x, column c
// (0..LX-1 and then the first eight again, so that eight neighbouring
// columns from any column are side by side) is at (x - base_row) * stride
// + c.
class TraceRows {
 public:
  // `band`: the most rows asked for at once. Throws std::bad_alloc.
  TraceRows(const WindowSums& sums, int32_t LX, int32_t NBDATA, int32_t W, int32_t PKPIK,
            float AMPMIN, int32_t band, TraceRowsStore& store);
  // Holds rows first..last (as far as usable), working out those not held;
  // rows above `first` may be let go. `first` never moves up.
  void reach(int64_t first, int64_t last);

  int32_t W = 0;
  int32_t first_row = 1;
  int32_t last_row = 0;
  int32_t stride = 0;  // LX + 8
  int64_t base_row = 0;
  const float* X() const { return X_; }
  const int32_t* weak() const { return weak_; }  // 1 weak, 0 not

 private:
  const WindowSums& sums_;
  int32_t LX_, PKPIK_;
  float AMPMIN_;
  int32_t capacity_;
  int64_t count_ = 0;  // rows held from base_row
  float* X_;
  int32_t* weak_;
};

}  // namespace corvanta
