// Background removal: IB 2 subtracts from each data row the running median
// of the row levels along depth; IB 4 subtracts from each sample the running
// median of its row along azimuth, wrapping around the borehole.

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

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

void depth_background(EngineState& S, const DataRows& rows, std::span<const float> levels,
                      int32_t h, float WC_DUMMY, int32_t& IERR) {
  S.listing.blank();
  S.listing.ff("Subtracting background ...");
  const int32_t N = rows.NDEPTH;
  Window w(h);
  auto level = [&](int32_t r) { return levels[size_t(r - 1)]; };
  float background = 0.0f;
  // A gathered window depends only on its bounds; a window that takes in
  // every row (h near NDEPTH) is then gathered once, not once per row.
  int32_t gathered_lo = 0, gathered_hi = -1;
  for (int32_t r = 1; r <= N; ++r) {
    const int32_t lo = std::max(1, r - h);
    const int32_t hi = std::min(N, r + h);
    // A null level is handled before any slide: with h = 0 the slide would
    // otherwise leave an empty window.
    if (is_missing_sample(level(r), WC_DUMMY)) {
      w.clear();
      std::fill(rows.row(r).begin(), rows.row(r).end(), 0.0f);
      continue;
    }
    if (w.count == w.n && hi - lo + 1 == w.n) {
      const float entering = level(r + h);
      if (is_missing_sample(entering, WC_DUMMY)) {
        background = w.drop_oldest(S.listing, IERR);
        if (IERR > 0) return;
      } else {
        background = w.slide(background, entering);
      }
      gathered_hi = -1;
    } else if (lo != gathered_lo || hi != gathered_hi) {
      w.clear();
      for (int32_t k = lo; k <= hi; ++k)
        if (!is_missing_sample(level(k), WC_DUMMY)) w.push(level(k));
      background = w.sorted_median(S.listing, IERR);
      if (IERR > 0) return;
      gathered_lo = lo;
      gathered_hi = hi;
    }
    subtract(rows.row(r), background, WC_DUMMY);
  }
}

void azimuth_background(EngineState& S, const DataRows& rows, int32_t h, int32_t full_turn,
                        float WC_DUMMY, int32_t& IERR) {
  const int32_t width = rows.width;
  Window w(h);
  std::vector<float> copy(static_cast<size_t>(width));
  // Column c of the row buffer, wrapped once around the full turn; columns
  // beyond the data width hold nothing.
  auto sample_at = [&](int32_t c, float& v) {
    if (c < 1) c += full_turn;
    else if (c > full_turn) c -= full_turn;
    if (c > width) return false;
    v = copy[size_t(c - 1)];
    return !is_missing_sample(v, WC_DUMMY);
  };
  for (int32_t r = 1; r <= rows.NDEPTH; ++r) {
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
          background = w.drop_oldest(S.listing, IERR);
          if (IERR > 0) return;
        }
      } else {
        w.clear();
        for (int32_t c = j - h; c <= j + h; ++c) {
          float v = 0.0f;
          if (sample_at(c, v)) w.push(v);
        }
        background = w.sorted_median(S.listing, IERR);
        if (IERR > 0) return;
      }
      row[size_t(j - 1)] = copy[size_t(j - 1)] - background;
    }
  }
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
