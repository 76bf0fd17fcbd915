// Resampling of every data row from its input columns onto the LX grid
// columns, which cover the whole circumference.

#include <algorithm>
#include <new>
#include <vector>

#include "common/fortran_format.h"
#include "common/parallel_range.h"
#include "engine/conditioning/read_scan_stages.h"
#include "engine/conditioning/spline.h"

namespace corvanta {
namespace {

// One thread's copy of a row and its spline coefficients.
struct RowSpline {
  std::vector<float> Y, coef, work;
  explicit RowSpline(int32_t width)
      : Y(size_t(width)), coef(3 * size_t(width)), work(3 * size_t(width)) {}
};

}  // namespace

void resample_rows(EngineState& S, const DataRows& rows, float BDIAM, float DX_in, int32_t LX,
                   int32_t NCOL, int32_t ISEQ, float& VMIN, int32_t& IYMIN, int32_t& IYMAX) {
  constexpr float kPi = 3.1415927f;
  const int32_t width = rows.width;
  const int32_t NDEPTH = rows.NDEPTH;
  std::vector<float> X(static_cast<size_t>(width));
  for (int32_t i = 1; i <= width; ++i) X[size_t(i - 1)] = static_cast<float>(i - 1) * DX_in;

  // Rows are independent; what the listing reports of them is kept per row
  // and combined below in row order, so that the bits do not depend on how
  // the rows were shared out.
  const size_t n = size_t(std::max(NDEPTH, 0));
  std::vector<float> row_mean(n), row_min(n), row_max(n);
  const bool done = parallel_range(
      1, NDEPTH, [&] { return RowSpline(width); },
      [&](int32_t r, RowSpline& s) {
        const std::span<float> in = rows.row(r);
        std::copy(in.begin(), in.end(), s.Y.begin());
        SPLINE_FIT(1, width, X, s.Y, s.coef, s.work);
        // Every row starts its search at the first interval, whichever row
        // the thread did before.
        SplineInterval interval;
        SPLINE_RESET(interval);
        const std::span<float> out = rows.row(r, LX);
        float lo = 1e10f, hi = -1e10f, sum = 0.0f;
        for (int32_t k = 1; k <= LX; ++k) {
          const float xv = static_cast<float>(k - 1) * kPi * BDIAM / static_cast<float>(LX);
          const float v = k <= NCOL ? SPLINE_EVAL(1, width, X, s.Y, s.coef, xv, interval) : 0.0f;
          out[size_t(k - 1)] = v;
          lo = std::min(lo, v);
          hi = std::max(hi, v);
          sum += v;
        }
        row_min[size_t(r - 1)] = lo;
        row_max[size_t(r - 1)] = hi;
        row_mean[size_t(r - 1)] = sum / static_cast<float>(LX);
      });
  if (!done) throw std::bad_alloc();

  VMIN = 1e10f;
  float VMAX = -1e10f;
  float mean_sum = 0.0f;
  for (size_t r = 0; r < n; ++r) {
    VMIN = std::min(VMIN, row_min[r]);
    VMAX = std::max(VMAX, row_max[r]);
    mean_sum += row_mean[r];
  }
  IYMIN = NDEPTH > 0 ? rows.NTAILY + 1 : 1000000;
  IYMAX = NDEPTH > 0 ? rows.NTAILY + NDEPTH : -1000000;
  const float AV = mean_sum / static_cast<float>(NDEPTH);
  S.listing.empty();
  S.listing.empty();
  S.listing.line(" NLINE =" + format_i(NDEPTH, 8) + "   AV or AMBIENT READING =" +
                 format_e(AV, 13, 6));
  S.DX = kPi * BDIAM / static_cast<float>(LX);
  S.listing.empty();
  S.listing.ff("VMIN=", VMIN, "  VMAX=", VMAX, "  ISEQ=", ISEQ);
}

}  // namespace corvanta
