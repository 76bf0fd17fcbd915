// Resampling of every data row from its input columns onto the LX grid
// columns, which cover the whole circumference.

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "common/fortran_format.h"
#include "common/parallel_range.h"
#include "engine/conditioning/read_scan_stages.h"
#include "engine/conditioning/spline.h"
#include "engine/modules/cpu_targets.h"
#include "engine/modules/lanes.h"

namespace corvanta {
namespace {

constexpr int32_t W = kSplineLanes;

// One thread's group of rows side by side (knot i of row j at i * W + j),
// their fits and their resampled values.
struct LaneWork {
  std::vector<float> Y, coef, work, out;
  LaneWork(int32_t width, int32_t NCOL)
      : Y(size_t(W) * size_t(width)),
        coef(size_t(3 * W) * size_t(width)),
        work(size_t(W) * size_t(width)),
        out(size_t(W) * size_t(std::max(NCOL, 0))) {}
};

// Grid columns 1..LX of the group's `count` rows: the resampled values of
// OUT up to NCOL, 0.0 beyond; with each row's smallest and largest value and
// its sum, taken in column order as one row at a time takes them.
CORVANTA_CLONES void store_rows(const float* out, int32_t NCOL, int32_t LX,
                                float* const* rows, int32_t count, float* lo, float* hi,
                                float* sum) {
  V8 lo8 = V8{} + 1e10f, hi8 = V8{} - 1e10f, sum8{};
  V8 block[W];
  for (int32_t k0 = 0; k0 < LX; k0 += W) {
    const int32_t n = std::min(W, LX - k0);
    for (int32_t t = 0; t < n; ++t) {
      const int32_t k = k0 + t;
      V8 v{};
      if (k < NCOL) std::memcpy(&v, out + size_t(k) * W, sizeof v);
      lo8 = v < lo8 ? v : lo8;
      hi8 = hi8 < v ? v : hi8;
      sum8 += v;
      block[t] = v;
    }
    for (int32_t j = 0; j < count; ++j)
      for (int32_t t = 0; t < n; ++t) rows[j][k0 + t] = block[t][j];
  }
  for (int32_t j = 0; j < count; ++j) {
    lo[j] = lo8[j];
    hi[j] = hi8[j];
    sum[j] = sum8[j];
  }
}

}  // namespace

void resample_rows(EngineState& S, const DataRows& rows, float BDIAM, float DX_in, int32_t LX,
                   int32_t NCOL, int32_t ISEQ, float& VMIN, int32_t& IYMIN, int32_t& IYMAX) {
  constexpr float kPi = 3.1415927f;
  const int32_t width = rows.width;
  const int32_t NDEPTH = rows.NDEPTH;
  std::vector<float> X(static_cast<size_t>(width));
  for (int32_t i = 1; i <= width; ++i) X[size_t(i - 1)] = static_cast<float>(i - 1) * DX_in;
  const SplineKnots knots = spline_knots(1, width, X);

  // Every row starts its search at the first interval, so every row meets
  // the grid columns in the same intervals at the same offsets.
  const int32_t evaluated = std::min(NCOL, LX);
  std::vector<int32_t> J(size_t(std::max(evaluated, 0)));
  std::vector<float> g(J.size());
  SplineInterval interval;
  SPLINE_RESET(interval);
  for (int32_t k = 1; k <= evaluated; ++k) {
    const float xv = static_cast<float>(k - 1) * kPi * BDIAM / static_cast<float>(LX);
    J[size_t(k - 1)] = spline_interval(1, width, X, xv, interval);
    g[size_t(k - 1)] = xv - X[size_t(J[size_t(k - 1)] - 1)];
  }

  // Rows are independent; what the listing reports of them is kept per row
  // and combined below in row order, so that the bits do not depend on how
  // the rows were shared out. They go W at a time, one per lane.
  const size_t n = size_t(std::max(NDEPTH, 0));
  std::vector<float> row_mean(n), row_min(n), row_max(n);
  const int32_t groups = (NDEPTH + W - 1) / W;
  const bool done = parallel_range(
      1, groups, [&] { return LaneWork(width, evaluated); },
      [&](int32_t group, LaneWork& s) {
        const int32_t r0 = 1 + (group - 1) * W;
        const int32_t count = std::min(W, NDEPTH - r0 + 1);
        // Lanes beyond the last row repeat the first row; their values are dropped.
        for (int32_t j = 0; j < W; ++j) {
          const std::span<float> in = rows.row(r0 + (j < count ? j : 0));
          for (int32_t i = 0; i < width; ++i) s.Y[size_t(i) * W + size_t(j)] = in[size_t(i)];
        }
        spline_fit_lanes(knots, s.Y, s.coef, s.work);
        spline_eval_lanes(s.Y, s.coef, J, g, s.out);
        float* out_rows[W];
        for (int32_t j = 0; j < count; ++j) out_rows[j] = rows.row(r0 + j, LX).data();
        float lo[W], hi[W], sum[W];
        store_rows(s.out.data(), evaluated, LX, out_rows, count, lo, hi, sum);
        for (int32_t j = 0; j < count; ++j) {
          const size_t r = size_t(r0 + j - 1);
          row_min[r] = lo[j];
          row_max[r] = hi[j];
          row_mean[r] = sum[j] / static_cast<float>(LX);
        }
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
