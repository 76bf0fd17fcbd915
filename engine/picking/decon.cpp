// Template response: the scan spectrum times the real template spectrum,
// transformed back column by column along depth and then row by row along
// azimuth. Both spectra are unitary forward transforms and the template is
// symmetric through its origin, so the result is the mean of the grid over
// the template placed at each cell.

#include "engine/picking/decon.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <complex>
#include <new>
#include <span>
#include <vector>

#include "common/parallel_range.h"
#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/hartley_fft.h"
#include "engine/modules/module_variables.h"
#include "engine/picking/work_line.h"

namespace corvanta {
namespace {

using Line = WorkLine;

// Sizes of one call, as the exported index ranges hold them.
struct Dims {
  int32_t LX, LY, NY, LX21, LMAX, ISTART, IFIN, JDIM;
};

void allocation_failure(EngineState& S, const Dims& d, int32_t& IERR) {
  S.listing.blank();
  S.listing.ff("**** Problem allocating arrays in subr DECON ****");
  S.listing.ff("**** JDIM =", d.JDIM, "  IFIN=", d.IFIN, " ****");
  S.listing.ff("**** IERR=19 ****");
  IERR = 19;
}

// Wavenumber columns ms[0..count): product, depth back transform (the lines
// side by side), grid rows kept, the rows below them cleared. WSPEC keeps
// wavenumber column m in its column m (the columns that no wavenumber uses
// are not stored).
constexpr int32_t kColumnGroup = 4;
using Lines = std::array<Line, kColumnGroup>;

void column_steps(EngineState& S, const Dims& d, const int32_t* ms, int32_t count, Lines& X,
                  std::complex<float>* WSPEC) {
  std::array<std::complex<float>*, kColumnGroup> lines{};
  for (int32_t g = 0; g < count; ++g) {
    const size_t base = size_t(ms[g] - 1) * size_t(d.LY);
    const std::complex<float>* V = MODULE_SCANSPEC_mp_V_SPEC + base;
    const float* T = S.T_SPEC.data() + base;
    Line& x = X[size_t(g)];
    for (size_t j = 0; j < size_t(d.LY); ++j) x[j] = V[j] * T[j];
    lines[size_t(g)] = x.data();
  }
  fht_fft_lines(S, d.LY, std::span(lines).first(size_t(count)), 2);
  const int32_t kept = std::min(d.NY, d.LY);
  for (int32_t g = 0; g < count; ++g) {
    std::complex<float>* column = WSPEC + ptrdiff_t(ms[g] - 1) * d.JDIM;
    std::copy_n(X[size_t(g)].begin(), kept, column);
    std::fill(column + kept, column + d.JDIM, std::complex<float>(0.0f, 0.0f));
  }
}

}  // namespace

void DECON(EngineState& S, float TRIAL, int32_t PKPIK, int32_t ISEQ, int32_t& IERR) {
  Dims d{};
  d.LX = MODULE_PARAMETERS_mp_LX;
  d.LY = MODULE_PARAMETERS_mp_LY;
  d.NY = MODULE_PARAMETERS_mp_NY;
  d.LMAX = std::max(d.LX, d.LY);
  d.ISTART = std::max(S.IS - 1, 1);
  d.LX21 = d.LX / 2 + 1;
  d.IFIN = std::min(S.IF + 1, d.LX);
  const int32_t LY21 = d.LY / 2 + 1;
  d.JDIM = std::max({std::min(S.JFF + 1, d.LY), d.NY, LY21});
  MODULE_STORE_DIMENSIONS_mp_LMAX = d.LMAX;
  MODULE_STORE_DIMENSIONS_mp_ISTART = d.ISTART;
  MODULE_PARAMETERS_mp_LX21 = d.LX21;
  MODULE_STORE_DIMENSIONS_mp_IFIN = d.IFIN;
  MODULE_PARAMETERS_mp_LY21 = LY21;
  MODULE_STORE_DIMENSIONS_mp_JDIM = d.JDIM;

  // WSPEC comes without values: every column is written whole by the thread
  // that owns it in the column loop below, its product or zeros, so that
  // clearing it is no serial pass of its own. It is kept for the next trial.
  try {
    S.response_columns.resize(2 * size_t(d.JDIM) * size_t(d.LX21));
  } catch (const std::bad_alloc&) {
    allocation_failure(S, d, IERR);
    return;
  }
  // An array of complex values may be taken as pairs of floats and back.
  std::complex<float>* WSPEC = reinterpret_cast<std::complex<float>*>(S.response_columns.data());
  MODULE_STORE_DIMENSIONS_mp_JSS = S.JSS;
  MODULE_STORE_DIMENSIONS_mp_JFF = S.JFF;

  // Both loops read shared tables only; make sure none is built inside them.
  std::atomic<bool> failed{false};
  try {
    prepare_fht_tables(S, d.LY);
  } catch (const std::bad_alloc&) {
    allocation_failure(S, d, IERR);
    return;
  }

  // Which wavenumber columns carry a product. A plane of 89.9 degrees or
  // more has no sinusoid to follow. The breakout boxes repeat every half
  // turn, so the odd wavenumbers carry nothing, and leaving out wavenumber 0
  // takes off each row's mean.
  auto has_product = [&](int32_t m) {
    if (ISEQ == 1) return TRIAL < 89.9f;
    return m >= 3 && m % 2 == 1;
  };
  // DECON_PARALLEL_2, and the breakout product: a group of neighbouring
  // wavenumber columns per iteration, those with a product transformed side
  // by side, each thread with its own lines.
  const int32_t groups = (d.LX21 + kColumnGroup - 1) / kColumnGroup;
  const bool columns_done = parallel_range(
      1, groups,
      [&] {
        Lines X;
        for (Line& x : X) x.resize(size_t(d.LY));
        return X;
      },
      [&](int32_t g, Lines& X) {
        int32_t ms[kColumnGroup];
        int32_t count = 0;
        const int32_t m0 = 1 + (g - 1) * kColumnGroup;
        for (int32_t m = m0; m < m0 + kColumnGroup && m <= d.LX21; ++m) {
          if (has_product(m)) {
            ms[count++] = m;
          } else {
            std::complex<float>* column = WSPEC + ptrdiff_t(m - 1) * d.JDIM;
            std::fill(column, column + d.JDIM, std::complex<float>(0.0f, 0.0f));
          }
        }
        if (count > 0) column_steps(S, d, ms, count, X, WSPEC);
      });
  if (!columns_done) {
    allocation_failure(S, d, IERR);
    return;
  }

  float* RSTORE = MODULE_RSTORE_mp_RSTORE;
  const float polarity = static_cast<float>(PKPIK);
  const int32_t first_row = std::max(S.JSS, 1);
  const int32_t last_row = std::min(S.JFF, d.JDIM);
  // Rows go in small bunches so that the reads of WSPEC and the writes of
  // RSTORE, both strided by JDIM, touch each cache line once per bunch.
  constexpr int32_t kBunch = 8;
  const int32_t bunches = last_row >= first_row ? (last_row - first_row) / kBunch + 1 : 0;
#pragma omp parallel
  {
    // Held in place: nothing may throw out of the region.
    std::array<Line, kBunch> Y;
    bool ready = true;
    for (Line& y : Y) {
      y = obtain_work_line(size_t(d.LX), failed);
      ready = ready && !y.empty();
    }
    // DECON_PARALLEL_1: grid rows, each rebuilt as a Hermitian line from the
    // non-negative wavenumbers and transformed back along azimuth.
#pragma omp for schedule(static)
    for (int32_t b = 0; b < bunches; ++b) {
      if (!ready) continue;
      const int32_t J0 = first_row + b * kBunch;
      const int32_t n = std::min(kBunch, last_row - J0 + 1);
      for (int32_t k = 1; k <= d.LX21; ++k) {
        const std::complex<float>* w = &WSPEC[size_t(k - 1) * size_t(d.JDIM) + size_t(J0 - 1)];
        for (int32_t r = 0; r < n; ++r) {
          Y[size_t(r)][size_t(k - 1)] = w[r];
          if (k >= 2) Y[size_t(r)][size_t(d.LX + 1 - k)] = std::conj(w[r]);
        }
      }
      try {
        std::array<std::complex<float>*, kBunch> rows{};
        for (int32_t r = 0; r < n; ++r) rows[size_t(r)] = Y[size_t(r)].data();
        hartley_transform_lines(S, d.LX, std::span(rows).first(size_t(n)), 1);
      } catch (const std::bad_alloc&) {
        failed = true;
        continue;
      }
      for (int32_t i = d.ISTART; i <= d.IFIN; ++i) {
        float* out = RSTORE + size_t(i - 1) * size_t(d.JDIM) + size_t(J0 - 1);
        for (int32_t r = 0; r < n; ++r) out[r] = Y[size_t(r)][size_t(i - 1)].real() * polarity;
      }
    }
  }
  if (failed) {
    allocation_failure(S, d, IERR);
    return;
  }

  float* TSTORE = MODULE_TSTORE_mp_TSTORE;
  parallel_range(1, d.IFIN, [&](int32_t i) {
    const size_t column = size_t(i - 1) * size_t(d.JDIM);
    std::copy_n(RSTORE + column, size_t(d.JDIM), TSTORE + column);
  });
}

}  // namespace corvanta
