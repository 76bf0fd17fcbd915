#include "engine/picking/find_peaks_2009.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "common/rounding.h"
#include "engine/modules/error_codes.h"
#include "engine/modules/module_variables.h"
#include "engine/picking/picks_file.h"
#include "engine/picking/search_support.h"

namespace corvanta {

namespace {

// True when 1.5 W rows of side windows leave no candidate row between JSS and JFF.
bool too_tall(int32_t W, int32_t JSS, int32_t JFF) {
  const int64_t t = trunc_sat(1.5f * static_cast<float>(W));
  return 2 * t + 2 > int64_t{JFF} - JSS;
}

// Rows JSS..JFF that lie in a blanked interval (JBLANKU > JBLANKL blanks nothing).
std::vector<uint8_t> blanked_rows(int32_t JSS, int32_t JFF) {
  const int64_t rows = int64_t{JFF} - JSS + 1;
  std::vector<int32_t> edges(size_t(rows) + 1, 0);
  const int32_t n = MODULE_BLANKED_ZONES_mp_NBLANKED;
  if (n > 0 && MODULE_BLANKED_ZONES_mp_JBLANKU != nullptr &&
      MODULE_BLANKED_ZONES_mp_JBLANKL != nullptr) {
    for (int32_t m = 0; m < n; ++m) {
      const int64_t lo = std::max<int64_t>(MODULE_BLANKED_ZONES_mp_JBLANKU[m], JSS);
      const int64_t hi = std::min<int64_t>(MODULE_BLANKED_ZONES_mp_JBLANKL[m], JFF);
      if (lo > hi) continue;
      ++edges[size_t(lo - JSS)];
      --edges[size_t(hi - JSS + 1)];
    }
  }
  std::vector<uint8_t> blanked(size_t(rows), 0);
  int32_t depth = 0;
  for (int64_t i = 0; i < rows; ++i) {
    depth += edges[size_t(i)];
    blanked[size_t(i)] = depth > 0;
  }
  return blanked;
}

// Window weights of width W for the roughness: 1 at both ends, falling
// linearly to 0 at the centre row.
void fill_weights(std::vector<float>& c, int32_t W, float THICK) {
  c.assign(size_t(W), 0.0f);
  if (W == 1) {
    c[0] = 1.0f;
    return;
  }
  const int32_t h = W / 2;
  if (THICK < -1.0f)
    for (int32_t k = 1; k <= h; ++k) {
      const float v = static_cast<float>((h + 1 - k) * 2) / static_cast<float>(W - 1);
      c[size_t(k - 1)] = v;
      c[size_t(W - k)] = v;
    }
}

}  // namespace

std::vector<int32_t> window_widths(int32_t NAPP, int32_t JSS, int32_t JFF) {
  std::vector<int32_t> widths{1};
  int32_t s = 2;
  while (widths.back() < NAPP && !too_tall(widths.back(), JSS, JFF)) {
    const int32_t F = widths.back();
    if (static_cast<float>(s) / static_cast<float>(F) < 0.1f) s += 2;
    widths.push_back(F + s);
  }
  return widths;
}

void extend_window_sums(std::span<const float> SrcImage, int32_t NBDATA, int32_t NBCOL,
                        int32_t LX, int32_t from_W, int32_t to_W, std::vector<float>& sums) {
  if (from_W == 0) sums.assign(size_t(std::max(NBDATA, 0)) * size_t(LX), 0.0f);
  // Carrying on a sum row after row gives the very bits of a fresh sum.
  parallel_range(1, NBDATA - to_W + 1, [&](int32_t top) {
    float* acc = sums.data() + size_t(top - 1) * size_t(LX);
    for (int32_t j = from_W; j < to_W; ++j) {
      const float* row = SrcImage.data() + size_t(top - 1 + j) * size_t(NBCOL);
      for (int32_t c = 0; c < LX; ++c) acc[c] += row[c];
    }
  });
}

int32_t TRACE_STATS(int32_t N, int32_t K, int32_t LX, std::span<const int32_t> col_off,
                    std::span<const int32_t> row_off, int32_t NBDATA, int32_t NBCOL,
                    std::span<const float> SrcImage, std::span<const float> sums, int32_t W,
                    int32_t PKPIK, float AMPMIN, std::span<const float> weights, float THICK,
                    float& amplitude, float& SDEV, float& CONT, float& ROUGH) {
  const int32_t h = W / 2;
  const bool rough = THICK < -1.0f;
  const auto px = [&](int32_t col, int64_t row) {
    return SrcImage[size_t(row - 1) * size_t(NBCOL) + size_t(col - 1)];
  };
  const auto window_sum = [&](int32_t col, int64_t top) {
    return sums[size_t(top - 1) * size_t(LX) + size_t(col - 1)];
  };
  // Weighted squared difference of two window profiles (by their top rows).
  const auto profile_change = [&](int32_t c1, int64_t top1, int32_t c2, int64_t top2) {
    float s = 0.0f;
    for (int32_t j = 0; j < W; ++j) {
      const float e = weights[size_t(j)] * (px(c1, top1 + j) - px(c2, top2 + j));
      s += e * e;
    }
    return s;
  };

  int32_t n = 0;
  int32_t weak = 0;
  float sum_x = 0.0f;
  float sum_x2 = 0.0f;
  float R = 0.0f;
  int32_t first_col = 0, last_col = 0;
  int64_t first_top = 0, last_top = 0;
  const float pk = static_cast<float>(PKPIK);
  const float fw = static_cast<float>(W);
  for (size_t i = 0; i < col_off.size(); ++i) {
    int32_t col = N + col_off[i];
    if (col > LX) col -= LX;
    const int64_t x = int64_t{K} + row_off[i];
    if (x - h - W < 1 || x + h + W > NBDATA) continue;
    const float s0 = window_sum(col, x - h);
    const float su = window_sum(col, x - h - W);
    const float sd = window_sum(col, x - h + W);
    const float U = (s0 - su) * pk / fw;
    const float L = (s0 - sd) * pk / fw;
    const float X = (U + L) / 2.0f;
    ++n;
    if (std::min(U, L) <= AMPMIN) ++weak;
    sum_x += X;
    sum_x2 += X * X;
    if (rough) {
      if (n == 1) {
        first_col = col;
        first_top = x - h;
      } else {
        R += profile_change(col, x - h, last_col, last_top);
      }
      last_col = col;
      last_top = x - h;
    }
  }
  // Fewer than two points have no deviation.
  if (n < 2) return n;
  if (rough) R += profile_change(first_col, first_top, last_col, last_top);  // closes the turn

  const float mean = sum_x / static_cast<float>(n);
  // The one-pass sum of squares can come out a rounding error below zero on
  // a clean trace; that is a deviation of 0, not a lost candidate.
  const float spread = std::max(sum_x2 - static_cast<float>(n) * (mean * mean), 0.0f);
  SDEV = std::sqrt(spread / static_cast<float>(n - 1));
  ROUGH = 0.0f;
  if (rough)
    ROUGH = 100.0f *
            std::sqrt(R / static_cast<float>(int64_t{n} * std::max(W - 1, 1))) / amplitude;
  if (weak >= n / 2) amplitude = 1.0f;  // mostly weak: half, in whole points, truncated
  CONT = static_cast<float>((n - weak) * 100 / n);  // whole per cent, truncated
  return n;
}

void FIND_PEAKS_2009(EngineState& S, std::FILE* picks, float CA, int32_t PKPIK, int32_t NPIX,
                     std::span<const TracePixel> pixels, float AMPMIN, float DCT, int32_t NBDATA,
                     int32_t NBCOL, std::span<const float> SrcImage, float MINW, float APPMAX,
                     float THICK, int32_t& IERR) {
  const int32_t LX = MODULE_PARAMETERS_mp_LX;
  const int32_t JSS = S.JSS;
  const int32_t JFF = S.JFF;
  MODULE_STORE_DIMENSIONS_mp_JSS = JSS;
  MODULE_STORE_DIMENSIONS_mp_JFF = JFF;
  const int32_t LAST = CA > 89.9f ? S.IS : S.IF;
  const bool inclined = CA < 89.9f;

  const int32_t NAPP = std::max(nint_sat(APPMAX / S.DY), 1);
  S.listing.blank();
  S.listing.ff("Max apparent thickness equates to ", NAPP, " pixels");

  if (!stores_cover_grid(S, true, IERR)) return;
  if (NBDATA < 1 || NBCOL < LX || SrcImage.size() < size_t(NBDATA) * size_t(NBCOL)) {
    raise_own_error(S.listing, kErrSearchGrid,
                    "NBDATA=" + std::to_string(NBDATA) + " NBCOL=" + std::to_string(NBCOL) +
                        " LX=" + std::to_string(LX),
                    IERR);
    return;
  }

  try {
    const size_t npix = std::min(size_t(std::max(NPIX, 0)), pixels.size());
    const int32_t JC = (JSS + JFF) / 2;
    std::vector<int32_t> col_off(npix);
    std::vector<int32_t> row_off(npix);
    for (size_t i = 0; i < npix; ++i) {
      // Taken modulo LX here, so that a trace column is one addition and at
      // most one subtraction away from the candidate's column.
      const int64_t off = (int64_t{nint_sat(pixels[i].col)} - 1) % LX;
      col_off[i] = static_cast<int32_t>(off < 0 ? off + LX : off);
      row_off[i] = nint_sat(pixels[i].row) - JC;
    }
    const std::vector<uint8_t> blanked = blanked_rows(JSS, JFF);
    const std::vector<int32_t> widths = window_widths(NAPP, JSS, JFF);
    const StoreView R{MODULE_RSTORE_mp_RSTORE, size_t(MODULE_STORE_DIMENSIONS_mp_JDIM)};
    const StoreView T{MODULE_TSTORE_mp_TSTORE, size_t(MODULE_STORE_DIMENSIONS_mp_JDIM)};
    ColumnRecords found(LX);
    std::vector<float> weights;
    std::vector<float> sums;  // the image's window sums over `summed` rows
    int32_t summed = 0;
    struct Candidate {
      int32_t K;
      float contrast;
    };
    std::vector<std::vector<Candidate>> candidates(static_cast<size_t>(LX));

    int32_t prev = 1;
    int32_t a = 0;  // half-rows already summed into TSTORE
    for (const int32_t W : widths) {
      const int32_t J = (W - prev) / 2;
      const int32_t h = W / 2;
      fill_weights(weights, W, THICK);
      if (static_cast<float>(W) < MINW) continue;
      if (too_tall(W, JSS, JFF)) break;  // no candidate row, now or for any wider window
      const int32_t t15 = trunc_sat(1.5f * static_cast<float>(W));
      const int32_t r1 = JSS + t15 + 1;
      const int32_t r2 = JFF - 1 - t15;

      // Widen the sums by J rows above and below. Every row whose sum a
      // contrast may read (JSS+h..JFF-h) is widened, so no side window is
      // left holding the sum of a narrower width.
      if (J > 0) {
        parallel_range(S.IS, LAST, [&](int32_t c) {
          for (int32_t r = JSS + h; r <= JFF - h; ++r) {
            float sum = 0.0f;
            for (int32_t k = 1; k <= J; ++k) sum += R(r + a + k, c) + R(r - a - k, c);
            T(r, c) += sum;
          }
        });
      }
      a += J;
      prev = W;

      const float fw = static_cast<float>(W);
      const auto D = [&](int32_t r, int32_t c) {
        return T(r, c) - (T(r - W, c) + T(r + W, c)) / 2.0f;
      };
      // The cheap tests first, for every position; the trace statistics,
      // the costly step, only for those that pass.
      bool complete = parallel_range(S.IS, LAST, [&](int32_t N) {
        std::vector<Candidate>& list = candidates[size_t(N - 1)];
        list.clear();
        const int32_t Nm = left_of(N, LX);
        const int32_t Np = right_of(N, LX);
        for (int32_t K = r1; K <= r2; ++K) {
          if (blanked[size_t(K - JSS)]) continue;
          const float d = D(K, N);
          if (d / fw < AMPMIN) continue;
          if (D(K - 1, N) >= d || D(K + 1, N) >= d) continue;
          if (inclined && (D(K - 1, Nm) >= d || D(K, Nm) >= d || D(K + 1, Nm) >= d ||
                           D(K - 1, Np) >= d || D(K, Np) >= d || D(K + 1, Np) >= d))
            continue;
          list.push_back({K, d});
        }
      });
      if (!complete) throw std::bad_alloc();
      if (std::none_of(candidates.begin(), candidates.end(),
                       [](const auto& list) { return !list.empty(); }))
        continue;

      // Each trace point needs three window sums of the image; they are
      // widened from the last width that needed them.
      extend_window_sums(SrcImage, NBDATA, NBCOL, LX, summed, W, sums);
      summed = W;
      complete = parallel_range(S.IS, LAST, [&](int32_t N) {
        std::vector<PickRecord>& out = found.column(N);
        for (const Candidate& c : candidates[size_t(N - 1)]) {
          float amplitude = c.contrast / fw;
          float SDEV = 0.0f, CONT = 0.0f, ROUGH = 0.0f;
          if (TRACE_STATS(N, c.K, LX, col_off, row_off, NBDATA, NBCOL, SrcImage, sums, W, PKPIK,
                          AMPMIN, weights, THICK, amplitude, SDEV, CONT, ROUGH) < 2)
            continue;
          if (amplitude > AMPMIN && SDEV / amplitude <= DCT)
            out.push_back(
                {CA, N, c.K, SDEV, amplitude * static_cast<float>(PKPIK), CONT, W, ROUGH});
        }
      });
      if (!complete) throw std::bad_alloc();
      if (!found.flush(picks)) {
        raise_own_error(S.listing, kErrPicksFileWrite, kPicksFileName, IERR);
        return;
      }
    }
  } catch (const std::bad_alloc&) {
    raise_own_error(S.listing, kErrSearchAllocation, "FIND_PEAKS_2009", IERR);
  }
}

}  // namespace corvanta
