#pragma once
// The sinusoid search as it stood before it worked on whole columns and on
// eight candidates at a time: one position, one candidate, one trace point
// after another, on the calling thread. Kept as the yardstick for the bit
// pattern of every record the faster search writes.
// Frozen from FIND_PEAKS_2009 and TRACE_STATS of
// engine/picking/find_peaks_2009.cpp at commit 4295361, written as one
// routine on one thread: each window sum added up afresh, row after row,
// as that file's sums carried on from width to width, which gives the same
// bits; the blanked rows tested against the intervals themselves. Commit
// 47e77c3 wrapped one long line. Never edited otherwise: should the
// search's records ever change on purpose, retire this copy with its test
// instead.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/rounding.h"
#include "engine/picking/picks_file.h"
#include "engine/picking/sine_trace_pixels.h"

namespace corvanta::testing::previous {

struct Grid {
  int32_t LX, JSS, JFF, IS, IF, NBDATA, NBCOL;
  size_t JDIM;
  float DY;
  std::vector<std::pair<int32_t, int32_t>> blanks;  // JBLANKU, JBLANKL
};

struct Trial {
  float CA, AMPMIN, DCT, MINW, APPMAX, THICK;
  int32_t PKPIK;
};

// The records in the order the search writes them: width by width, column
// by column, row by row. T is the response copy the search widens.
inline std::vector<PickRecord> search(const Grid& g, const Trial& t,
                                      const std::vector<TracePixel>& pixels, const float* R,
                                      std::vector<float> T, const std::vector<float>& image) {
  const auto r_at = [&](int32_t row, int32_t col) {
    return R[size_t(col - 1) * g.JDIM + size_t(row - 1)];
  };
  const auto t_at = [&](int32_t row, int32_t col) -> float& {
    return T[size_t(col - 1) * g.JDIM + size_t(row - 1)];
  };
  const auto px = [&](int32_t col, int64_t row) {
    return image[size_t(row - 1) * size_t(g.NBCOL) + size_t(col - 1)];
  };
  const auto too_tall = [&](int32_t W) {
    return 2 * int64_t{trunc_sat(1.5f * static_cast<float>(W))} + 2 > int64_t{g.JFF} - g.JSS;
  };
  const int32_t LAST = t.CA > 89.9f ? g.IS : g.IF;
  const bool inclined = t.CA < 89.9f;
  const int32_t NAPP = std::max(nint_sat(t.APPMAX / g.DY), 1);
  std::vector<int32_t> widths{1};
  for (int32_t s = 2; widths.back() < NAPP && !too_tall(widths.back());) {
    const int32_t F = widths.back();
    if (static_cast<float>(s) / static_cast<float>(F) < 0.1f) s += 2;
    widths.push_back(F + s);
  }
  const int32_t JC = (g.JSS + g.JFF) / 2;
  std::vector<int32_t> col_off, row_off;
  for (const TracePixel& p : pixels) {
    const int64_t off = (int64_t{nint_sat(p.col)} - 1) % g.LX;
    col_off.push_back(static_cast<int32_t>(off < 0 ? off + g.LX : off));
    row_off.push_back(nint_sat(p.row) - JC);
  }
  const auto blanked = [&](int32_t K) {
    for (const auto& [u, l] : g.blanks)
      if (u <= K && K <= l) return true;
    return false;
  };
  const bool rough = t.THICK < -1.0f;
  const float pk = static_cast<float>(t.PKPIK);
  std::vector<PickRecord> records;
  std::vector<float> c;  // weights
  int32_t prev = 1, a = 0;
  for (const int32_t W : widths) {
    const int32_t J = (W - prev) / 2;
    const int32_t h = W / 2;
    c.assign(size_t(W), 0.0f);
    if (W == 1) c[0] = 1.0f;
    else if (rough)
      for (int32_t k = 1; k <= h; ++k)
        c[size_t(k - 1)] = c[size_t(W - k)] =
            static_cast<float>((h + 1 - k) * 2) / static_cast<float>(W - 1);
    if (static_cast<float>(W) < t.MINW) continue;
    if (too_tall(W)) break;
    const int32_t t15 = trunc_sat(1.5f * static_cast<float>(W));
    const int32_t r1 = g.JSS + t15 + 1, r2 = g.JFF - 1 - t15;
    if (J > 0)
      for (int32_t col = g.IS; col <= LAST; ++col)
        for (int32_t r = g.JSS + h; r <= g.JFF - h; ++r) {
          float sum = 0.0f;
          for (int32_t k = 1; k <= J; ++k) sum += r_at(r + a + k, col) + r_at(r - a - k, col);
          t_at(r, col) += sum;
        }
    a += J;
    prev = W;
    const float fw = static_cast<float>(W);
    const auto D = [&](int32_t r, int32_t col) {
      return t_at(r, col) - (t_at(r - W, col) + t_at(r + W, col)) / 2.0f;
    };
    // The image's window sums over W rows from every top row.
    const auto window_sum = [&](int32_t col, int64_t top) {
      float s = 0.0f;
      for (int32_t j = 0; j < W; ++j) s += px(col, top + j);
      return s;
    };
    const auto profile_change = [&](int32_t c1, int64_t top1, int32_t c2, int64_t top2) {
      float s = 0.0f;
      for (int32_t j = 0; j < W; ++j) {
        const float e = c[size_t(j)] * (px(c1, top1 + j) - px(c2, top2 + j));
        s += e * e;
      }
      return s;
    };
    for (int32_t N = g.IS; N <= LAST; ++N) {
      const int32_t Nm = N == 1 ? g.LX : N - 1;
      const int32_t Np = N == g.LX ? 1 : N + 1;
      for (int32_t K = r1; K <= r2; ++K) {
        if (blanked(K)) continue;
        const float d = D(K, N);
        if (d / fw < t.AMPMIN) continue;
        if (D(K - 1, N) >= d || D(K + 1, N) >= d) continue;
        if (inclined && (D(K - 1, Nm) >= d || D(K, Nm) >= d || D(K + 1, Nm) >= d ||
                         D(K - 1, Np) >= d || D(K, Np) >= d || D(K + 1, Np) >= d))
          continue;
        float amplitude = d / fw;
        int32_t n = 0, weak = 0;
        float sum_x = 0.0f, sum_x2 = 0.0f, R_sum = 0.0f;
        int32_t first_col = 0, last_col = 0;
        int64_t first_top = 0, last_top = 0;
        for (size_t i = 0; i < col_off.size(); ++i) {
          int32_t col = N + col_off[i];
          if (col > g.LX) col -= g.LX;
          const int64_t x = int64_t{K} + row_off[i];
          if (x - h - W < 1 || x + h + W > g.NBDATA) continue;
          const float s0 = window_sum(col, x - h);
          const float su = window_sum(col, x - h - W);
          const float sd = window_sum(col, x - h + W);
          const float U = (s0 - su) * pk / fw;
          const float L = (s0 - sd) * pk / fw;
          const float X = (U + L) / 2.0f;
          ++n;
          if (std::min(U, L) <= t.AMPMIN) ++weak;
          sum_x += X;
          sum_x2 += X * X;
          if (rough) {
            if (n == 1) {
              first_col = col;
              first_top = x - h;
            } else {
              R_sum += profile_change(col, x - h, last_col, last_top);
            }
            last_col = col;
            last_top = x - h;
          }
        }
        if (n < 2) continue;
        if (rough) R_sum += profile_change(first_col, first_top, last_col, last_top);
        const float mean = sum_x / static_cast<float>(n);
        const float spread = std::max(sum_x2 - static_cast<float>(n) * (mean * mean), 0.0f);
        const float SDEV = std::sqrt(spread / static_cast<float>(n - 1));
        float ROUGH = 0.0f;
        if (rough)
          ROUGH = 100.0f *
                  std::sqrt(R_sum / static_cast<float>(int64_t{n} * std::max(W - 1, 1))) /
                  amplitude;
        if (weak >= n / 2) amplitude = 1.0f;
        const float CONT = static_cast<float>((n - weak) * 100 / n);
        if (amplitude > t.AMPMIN && SDEV / amplitude <= t.DCT)
          records.push_back({t.CA, N, K, SDEV, amplitude * pk, CONT, W, ROUGH});
      }
    }
  }
  return records;
}

}  // namespace corvanta::testing::previous
