#include "engine/conditioning/tv_spect.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <new>
#include <vector>

#include "common/parallel_range.h"
#include "engine/conditioning/fht_core_lanes.h"
#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/hartley_fft.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/module_variables.h"

namespace corvanta {
namespace {

using Line = std::vector<std::complex<float>>;

struct GridRows {
  std::span<const float> image;
  int32_t NDX, NDY, NBCOL, INULL;
  NullCells null_cells;

  // Loads grid row l into W: cells 1..NX as real parts, null cells and
  // columns beyond NX as zero.
  void load(int32_t l, int32_t NX, Line& W) const {
    std::fill(W.begin(), W.end(), std::complex<float>(0.0f, 0.0f));
    const int64_t base = int64_t{l - NDY - 1} * NBCOL - NDX - 1;
    for (int32_t k = 1; k <= NX; ++k) {
      const float v = image[size_t(base + k)];
      const bool null = null_cells == NullCells::ByValue && std::round(double{v}) == double(INULL);
      if (!null) W[size_t(k - 1)] = std::complex<float>(v, 0.0f);
    }
  }
};

// Stores the non-negative azimuthal wavenumbers of row l.
void store_row(int32_t l, const Line& W) {
  const int32_t LY = MODULE_PARAMETERS_mp_LY;
  for (int32_t i = 1; i <= MODULE_PARAMETERS_mp_LX21; ++i)
    MODULE_SCANSPEC_mp_V_SPEC[size_t(i - 1) * size_t(LY) + size_t(l - 1)] = W[size_t(i - 1)];
}

// Grid rows 2..NY in bunches of eight, split into equal static blocks; each
// thread has its own lines and writes only its own rows; the rows of a bunch
// are transformed side by side. False when a line or the transform's work
// cannot be obtained.
bool TV_SPECT_COLUMNS(const EngineState& S, const GridRows& grid) {
  const int32_t LX = MODULE_PARAMETERS_mp_LX;
  const int32_t NX = MODULE_PARAMETERS_mp_NX;
  const int32_t NY = MODULE_PARAMETERS_mp_NY;
  constexpr int32_t kBunch = 8;
  const int32_t bunches = NY >= 2 ? (NY - 2) / kBunch + 1 : 0;
  std::atomic<bool> failed = false;
#pragma omp parallel
  {
    // Nothing may throw out of the region.
    std::array<Line, kBunch> W;
    // The transform's work, kept from bunch to bunch.
    FhtLineWork work;
    try {
      for (Line& w : W) w.resize(size_t(LX));
    } catch (...) {
      failed = true;
    }
#pragma omp for schedule(static)
    for (int32_t b = 0; b < bunches; ++b) {
      if (W.back().empty()) continue;
      try {
        const int32_t l0 = 2 + b * kBunch;
        const int32_t n = std::min(kBunch, NY - l0 + 1);
        std::array<std::complex<float>*, kBunch> rows{};
        for (int32_t r = 0; r < n; ++r) {
          grid.load(l0 + r, NX, W[size_t(r)]);
          rows[size_t(r)] = W[size_t(r)].data();
        }
        if (!hartley_transform_lines(S, LX, std::span(rows).first(size_t(n)), -1, &work)) {
          failed = true;
          continue;
        }
        for (int32_t r = 0; r < n; ++r) store_row(l0 + r, W[size_t(r)]);
      } catch (...) {
        failed = true;
      }
    }
  }
  return !failed;
}

void allocation_failure(EngineState& S, int32_t& IERR) {
  S.listing.blank();
  S.listing.ff("**** Problem allocating arrays in subr TV_SPECT ****");
  S.listing.ff("**** LY =", MODULE_PARAMETERS_mp_LY, "  LX21=", MODULE_PARAMETERS_mp_LX21, " ****");
  S.listing.ff("**** IERR=18 ****");
  IERR = 18;
}

}  // namespace

void SPECT_COLUMNS(EngineState& S, int32_t ISEQ) {
  const int32_t LY = MODULE_PARAMETERS_mp_LY;
  const int32_t step = ISEQ == -1 ? 2 : 1;
  const int32_t columns = (MODULE_PARAMETERS_mp_LX21 - 1) / step + 1;
  // Built here, on the calling thread; the columns then only read them.
  prepare_fht_tables(S, LY);
  // Rows NY+1..LY of every column are zero, so each column is already its
  // zero-padded depth line and is transformed where it lies; columns are
  // disjoint, so they go in parallel, a few side by side, each thread with
  // the transform's work of its own.
  constexpr int32_t kGroup = 4;
  const int32_t group = lines_per_task(LY, kGroup);
  const int32_t groups = (columns + group - 1) / group;
  const size_t rows = size_t(std::clamp(MODULE_PARAMETERS_mp_NY, 0, LY));
  const auto kept_work = [] { return FhtLineWork{}; };
  const bool done =
      parallel_range_dynamic(1, groups, 1, kept_work, [&](int32_t g, FhtLineWork& work) {
        std::array<std::complex<float>*, kGroup> lines{};
        const int32_t t0 = 1 + (g - 1) * group;
        const int32_t n = std::min(group, columns - t0 + 1);
        for (int32_t q = 0; q < n; ++q) {
          const int32_t i = 1 + (t0 + q - 1) * step;
          lines[size_t(q)] = MODULE_SCANSPEC_mp_V_SPEC + size_t(i - 1) * size_t(LY);
          // The padding has never been touched: zeros written now give its pages
          // at once, where a transform reading them first would map shared zero
          // pages and then copy each on its first write, every copy stopping all
          // the threads' processors to flush their address caches.
          std::fill(lines[size_t(q)] + rows, lines[size_t(q)] + LY,
                    std::complex<float>(0.0f, 0.0f));
        }
        fht_fft_lines(S, LY, std::span(lines).first(size_t(n)), -2, &work);
      });
  if (!done) throw std::bad_alloc();
}

void TV_SPECT(EngineState& S, int32_t NDX, int32_t NDY, int32_t INULL, int32_t /*NBDATA*/,
              int32_t NBCOL, std::span<const float> SrcImage, int32_t ISEQ, int32_t& IERR,
              NullCells null_cells) {
  const int32_t LX = MODULE_PARAMETERS_mp_LX;
  const int32_t LY = MODULE_PARAMETERS_mp_LY;
  // calloc: every element starts as (0, 0).
  if (!allocate_module_array(MODULE_SCANSPEC_mp_V_SPEC,
                             size_t(LY) * size_t(MODULE_PARAMETERS_mp_LX21))) {
    allocation_failure(S, IERR);
    return;
  }
  const GridRows grid{SrcImage, NDX, NDY, NBCOL, INULL, null_cells};
  try {
    // Row 1 on the calling thread builds the azimuth tables that the
    // parallel rows then only read.
    Line W(static_cast<size_t>(LX));
    grid.load(1, MODULE_PARAMETERS_mp_NX, W);
    HARTLEY_FFT(S, LX, W, -1);
    store_row(1, W);
  } catch (const std::bad_alloc&) {
    allocation_failure(S, IERR);
    return;
  }
  if (!TV_SPECT_COLUMNS(S, grid)) {
    allocation_failure(S, IERR);
    return;
  }
  try {
    SPECT_COLUMNS(S, ISEQ);
  } catch (const std::bad_alloc&) {
    allocation_failure(S, IERR);  // the depth tables or a depth line
  }
}

}  // namespace corvanta
