// Resampling of every data row from its input columns onto the LX grid
// columns, which cover the whole circumference.

#include <algorithm>
#include <vector>

#include "common/fortran_format.h"
#include "engine/conditioning/read_scan_stages.h"
#include "engine/conditioning/spline.h"

namespace corvanta {

void resample_rows(EngineState& S, const DataRows& rows, float BDIAM, float DX_in, int32_t LX,
                   int32_t NCOL, int32_t ISEQ, float& VMIN, int32_t& IYMIN, int32_t& IYMAX) {
  constexpr float kPi = 3.1415927f;
  const int32_t width = rows.width;
  VMIN = 1e10f;
  float VMAX = -1e10f;
  IYMIN = 1000000;
  IYMAX = -1000000;
  std::vector<float> X(static_cast<size_t>(width)), Y(static_cast<size_t>(width));
  std::vector<float> coef(3 * size_t(width)), work(3 * size_t(width));
  for (int32_t i = 1; i <= width; ++i) X[size_t(i - 1)] = static_cast<float>(i - 1) * DX_in;

  SplineInterval interval;
  SPLINE_RESET(interval);
  float mean_sum = 0.0f;
  for (int32_t r = 1; r <= rows.NDEPTH; ++r) {
    const int32_t w = rows.NTAILY + r;
    IYMIN = std::min(IYMIN, w);
    IYMAX = std::max(IYMAX, w);
    const std::span<float> in = rows.row(r);
    std::copy(in.begin(), in.end(), Y.begin());
    SPLINE_FIT(1, width, X, Y, coef, work);
    const std::span<float> out = rows.row(r, LX);
    float sum = 0.0f;
    for (int32_t k = 1; k <= LX; ++k) {
      const float xv = static_cast<float>(k - 1) * kPi * BDIAM / static_cast<float>(LX);
      const float v = k <= NCOL ? SPLINE_EVAL(1, width, X, Y, coef, xv, interval) : 0.0f;
      out[size_t(k - 1)] = v;
      VMIN = std::min(VMIN, v);
      VMAX = std::max(VMAX, v);
      sum += v;
    }
    mean_sum += sum / static_cast<float>(LX);
  }
  const float AV = mean_sum / static_cast<float>(rows.NDEPTH);
  S.listing.empty();
  S.listing.empty();
  S.listing.line(" NLINE =" + format_i(rows.NDEPTH, 8) + "   AV or AMBIENT READING =" +
                 format_e(AV, 13, 6));
  S.DX = kPi * BDIAM / static_cast<float>(LX);
  S.listing.empty();
  S.listing.ff("VMIN=", VMIN, "  VMAX=", VMAX, "  ISEQ=", ISEQ);
}

}  // namespace corvanta
