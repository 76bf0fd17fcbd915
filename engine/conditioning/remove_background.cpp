// Background removal: IB 2 subtracts from each data row the running median
// of the row levels along depth; IB 4 subtracts from each sample the running
// median of its row along azimuth, wrapping around the borehole.

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "common/parallel_range.h"
#include "common/rounding.h"
#include "engine/conditioning/isort.h"
#include "engine/conditioning/median_window_update.h"
#include "engine/conditioning/read_scan_stages.h"
#include "engine/modules/null_value.h"

namespace corvanta {
namespace {

// The values of a window, oldest first, with their ranks and count.
struct Window {
  int32_t n;                   // full length 2h+1
  std::vector<float> A;        // n+1 values, the last is working space
  std::vector<int32_t> INDEX;  // n ranks
  int32_t count = 0;

  explicit Window(int32_t h) : n(2 * h + 1), A(size_t(n) + 1), INDEX(size_t(n)) {}

  void clear() { count = 0; }
  void push(float v) { A[size_t(count++)] = v; }

  // A null value entered a full window: the oldest leaves and the median of
  // the n-1 others (an even count) is the background.
  float drop_oldest(RunListing& out, int32_t& IERR) {
    std::copy(A.begin() + 1, A.begin() + count, A.begin());
    --count;
    return sorted_median(out, IERR);
  }
  float sorted_median(RunListing& out, int32_t& IERR) {
    ISORT(count, A, INDEX, IERR, out);
    return ranked_median(count, A, INDEX);
  }
  float slide(float previous, float entering) {
    const int32_t h = n / 2;
    MEDIAN_WINDOW_UPDATE(n, A, INDEX, previous, h + 1, entering);
    return A[size_t(INDEX[size_t(h)] - 1)];
  }
};

// Subtracts `background` from every sample of the row; missing samples
// become 0.0.
void subtract(std::span<float> row, float background, float WC_DUMMY) {
  for (float& v : row) v = is_missing_sample(v, WC_DUMMY) ? 0.0f : v - background;
}

// IB 2, the backgrounds of rows first..last, with the window gathered afresh
// at row `first`: the running median of the levels along depth. A row
// without level is marked to be cleared instead. Returns the row whose sort
// failed, or 0.
int32_t depth_backgrounds(std::span<const float> levels, int32_t h, int32_t first, int32_t last,
                          float WC_DUMMY, RunListing& out, std::span<float> row_background,
                          std::span<char> cleared) {
  const int32_t N = static_cast<int32_t>(levels.size());
  Window w(h);
  auto level = [&](int32_t r) { return levels[size_t(r - 1)]; };
  int32_t IERR = 0;
  float background = 0.0f;
  // A gathered window depends only on its bounds; a window that takes in
  // every row (h near NDEPTH) is then gathered once, not once per row.
  int32_t gathered_lo = 0, gathered_hi = -1;
  for (int32_t r = first; r <= last; ++r) {
    const int32_t lo = std::max(1, r - h);
    const int32_t hi = std::min(N, r + h);
    // A null level is handled before any slide: with h = 0 the slide would
    // otherwise leave an empty window.
    if (is_missing_sample(level(r), WC_DUMMY)) {
      w.clear();
      cleared[size_t(r - 1)] = 1;
      continue;
    }
    if (w.count == w.n && hi - lo + 1 == w.n) {
      const float entering = level(r + h);
      if (is_missing_sample(entering, WC_DUMMY)) {
        background = w.drop_oldest(out, IERR);
      } else {
        background = w.slide(background, entering);
      }
      gathered_hi = -1;
    } else if (lo != gathered_lo || hi != gathered_hi) {
      w.clear();
      for (int32_t k = lo; k <= hi; ++k)
        if (!is_missing_sample(level(k), WC_DUMMY)) w.push(level(k));
      background = w.sorted_median(out, IERR);
      gathered_lo = lo;
      gathered_hi = hi;
    }
    if (IERR > 0) return r;
    row_background[size_t(r - 1)] = background;
  }
  return 0;
}

// IB 2. Each row's background is the median of the levels in its window,
// whether the window was slid there or gathered afresh; only the order of
// equal values can differ, and with it the sign of a zero median when the
// levels hold both zeros. So the rows go in blocks, each gathering its
// first window afresh, unless a level is a negative zero; then one block.
// The rows are then changed in parallel. A failed sort leaves the rows from
// the failing one on as they were.
void depth_background(EngineState& S, const DataRows& rows, std::span<const float> levels,
                      int32_t h, float WC_DUMMY, int32_t& IERR) {
  S.listing.blank();
  S.listing.ff("Subtracting background ...");
  const int32_t N = rows.NDEPTH;
  std::vector<float> row_background(static_cast<size_t>(N));
  std::vector<char> cleared(static_cast<size_t>(N), 0);
  const bool negative_zero = std::any_of(levels.begin(), levels.end(), [](float v) {
    return v == 0.0f && std::signbit(v);
  });
  const int32_t blocks = negative_zero ? 1 : std::clamp(omp_get_max_threads(), 1, std::max(N, 1));
  std::vector<int32_t> failed_at(static_cast<size_t>(blocks), 0);
  const bool done = parallel_range(0, blocks - 1, [&](int32_t b) {
    const int32_t first = int32_t(int64_t{N} * b / blocks) + 1;
    const int32_t last = int32_t(int64_t{N} * (b + 1) / blocks);
    failed_at[size_t(b)] =
        depth_backgrounds(levels, h, first, last, WC_DUMMY, S.listing, row_background, cleared);
  });
  if (!done) throw std::bad_alloc();
  int32_t last_done = N;
  for (const int32_t r : failed_at) {
    if (r > 0) {
      IERR = 14;
      last_done = std::min(last_done, r - 1);
    }
  }
  const bool subtracted = parallel_range(1, last_done, [&](int32_t r) {
    const std::span<float> row = rows.row(r);
    if (cleared[size_t(r - 1)] != 0)
      std::fill(row.begin(), row.end(), 0.0f);
    else
      subtract(row, row_background[size_t(r - 1)], WC_DUMMY);
  });
  if (!subtracted) throw std::bad_alloc();
}

// IB 4: every row on its own, its window starting afresh at column 1.
struct AzimuthWork {
  Window w;
  std::vector<float> copy;
  AzimuthWork(int32_t h, int32_t width) : w(h), copy(size_t(width)) {}
};

void azimuth_row(const DataRows& rows, int32_t r, AzimuthWork& work, int32_t full_turn,
                 float WC_DUMMY, RunListing& out, int32_t& IERR) {
  const int32_t width = rows.width;
  const int32_t h = work.w.n / 2;
  Window& w = work.w;
  std::vector<float>& copy = work.copy;
  // Column c of the row buffer, wrapped once around the full turn; columns
  // beyond the data width hold nothing.
  auto sample_at = [&](int32_t c, float& v) {
    if (c < 1) c += full_turn;
    else if (c > full_turn) c -= full_turn;
    if (c > width) return false;
    v = copy[size_t(c - 1)];
    return !is_missing_sample(v, WC_DUMMY);
  };
  const std::span<float> row = rows.row(r);
  std::copy(row.begin(), row.end(), copy.begin());
  w.clear();
  float background = 0.0f;
  for (int32_t j = 1; j <= width; ++j) {
    // A missing sample is handled before any slide: with h = 0 the slide
    // would otherwise leave an empty window.
    if (is_missing_sample(copy[size_t(j - 1)], WC_DUMMY)) {
      row[size_t(j - 1)] = 0.0f;
      w.clear();
      continue;
    }
    if (w.count == w.n) {
      float entering = 0.0f;
      if (sample_at(j + h, entering)) {
        background = w.slide(background, entering);
      } else {
        background = w.drop_oldest(out, IERR);
        if (IERR > 0) return;
      }
    } else {
      w.clear();
      for (int32_t c = j - h; c <= j + h; ++c) {
        float v = 0.0f;
        if (sample_at(c, v)) w.push(v);
      }
      background = w.sorted_median(out, IERR);
      if (IERR > 0) return;
    }
    row[size_t(j - 1)] = copy[size_t(j - 1)] - background;
  }
}

void azimuth_background(EngineState& S, const DataRows& rows, int32_t h, int32_t full_turn,
                        float WC_DUMMY, int32_t& IERR) {
  std::atomic<bool> sort_failed = false;
  // A row with missing samples gathers its window afresh after each, and a
  // thread slowed by other work should take fewer rows: the rows go in runs
  // as threads come free.
  const bool done = parallel_range_dynamic(
      1, rows.NDEPTH, 16, [&] { return AzimuthWork(h, rows.width); },
      [&](int32_t r, AzimuthWork& work) {
        int32_t row_ierr = 0;
        azimuth_row(rows, r, work, full_turn, WC_DUMMY, S.listing, row_ierr);
        if (row_ierr > 0) sort_failed = true;
      });
  if (!done) throw std::bad_alloc();
  if (sort_failed) IERR = 14;
}

}  // namespace

void remove_background(EngineState& S, const DataRows& rows, int32_t IB, float WIN_B,
                       float DX_in, int32_t full_turn, float WC_DUMMY, int32_t& IERR) {
  IERR = 0;
  if (IB == 2) {
    std::vector<float> levels(size_t(rows.NDEPTH), 0.0f);
    std::atomic<bool> lines_missing = false;
#pragma omp parallel
    {
      if (!ROW_BACKGROUND(rows, WC_DUMMY, levels)) lines_missing = true;
    }
    if (lines_missing) throw std::bad_alloc();
    // Windows longer than the image give the same medians as the whole
    // image; the bound keeps the buffers to the image's size.
    const int32_t h = std::clamp(nint_sat(WIN_B / S.DY) / 2, 0, rows.NDEPTH - 1);
    depth_background(S, rows, levels, h, WC_DUMMY, IERR);
  } else {
    // One wrap must bring every window column back onto the turn.
    const int32_t h = std::clamp(nint_sat(WIN_B / DX_in) / 2, 0, full_turn - 1);
    azimuth_background(S, rows, h, full_turn, WC_DUMMY, IERR);
  }
}

}  // namespace corvanta
