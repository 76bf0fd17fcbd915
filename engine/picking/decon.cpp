// Template response: the scan spectrum times the real template spectrum,
// transformed back column by column along depth and then row by row along
// azimuth. Both spectra are unitary forward transforms and the template is
// symmetric through its origin, so the result is the mean of the grid over
// the template placed at each cell.

#include "engine/picking/decon.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "common/parallel_range.h"
#include "engine/conditioning/fht_core_lanes.h"
#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/hartley_fft.h"
#include "engine/modules/cpu_targets.h"
#include "engine/modules/lanes.h"
#include "engine/modules/module_variables.h"
#include "engine/modules/store_dimensions.h"
#include "engine/picking/work_line.h"

namespace corvanta {
namespace {

using Line = WorkLine;

void allocation_failure(EngineState& S, const StoreDims& d, int32_t& IERR) {
  S.listing.blank();
  S.listing.ff("**** Problem allocating arrays in subr DECON ****");
  S.listing.ff("**** JDIM =", d.JDIM, "  IFIN=", d.IFIN, " ****");
  S.listing.ff("**** IERR=19 ****");
  IERR = 19;
}

// WSPEC, the depth-inverted wavenumber columns, sized for this call; false
// when it cannot be had. It comes without values: every column with a
// product is written whole by the thread that owns it in the column loop.
// The columns without one are never written, which the row loop knows
// without reading them. It is kept for the next trial.
bool size_response_columns(EngineState& S, const StoreDims& d) {
  try {
    S.response_columns.resize(2 * size_t(d.JDIM) * size_t(d.LX21));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Which wavenumber columns m (1..LX21) carry a product. A plane of 89.9
// degrees or more has no sinusoid to follow. The breakout boxes repeat
// every half turn, so the odd wavenumbers carry nothing, and leaving out
// wavenumber 0 takes off each row's mean.
bool has_product(int32_t ISEQ, float TRIAL, int32_t m) {
  if (ISEQ == 1) return TRIAL < 89.9f;
  return m >= 3 && m % 2 == 1;
}

// Wavenumber columns go through the depth transforms up to four at a time.
constexpr int32_t kColumnGroup = 4;
using Lines = std::array<Line, kColumnGroup>;

// A thread's lines, and the work of its transforms.
struct ColumnWork {
  Lines X;
  FhtLineWork transform;
};

// Wavenumber columns ms[0..count): product, depth back transform (the lines
// side by side), grid rows kept, the rows below them cleared. WSPEC keeps
// wavenumber column m in its column m (the columns that no wavenumber uses
// are not stored).
void column_steps(EngineState& S, const StoreDims& d, const int32_t* ms, int32_t count,
                  ColumnWork& work, std::complex<float>* WSPEC) {
  Lines& X = work.X;
  std::array<std::complex<float>*, kColumnGroup> lines{};
  for (int32_t g = 0; g < count; ++g) {
    const size_t base = size_t(ms[g] - 1) * size_t(d.LY);
    const std::complex<float>* V = MODULE_SCANSPEC_mp_V_SPEC + base;
    const float* T = S.T_SPEC.data() + base;
    Line& x = X[size_t(g)];
    for (size_t j = 0; j < size_t(d.LY); ++j) x[j] = V[j] * T[j];
    lines[size_t(g)] = x.data();
  }
  fht_fft_lines(S, d.LY, std::span(lines).first(size_t(count)), 2, &work.transform);
  const int32_t kept = std::min(d.NY, d.LY);
  for (int32_t g = 0; g < count; ++g) {
    std::complex<float>* column = WSPEC + ptrdiff_t(ms[g] - 1) * d.JDIM;
    std::copy_n(X[size_t(g)].begin(), kept, column);
    std::fill(column + kept, column + d.JDIM, std::complex<float>(0.0f, 0.0f));
  }
}

// DECON_PARALLEL_2, and the breakout product: a group of neighbouring
// wavenumber columns per iteration, those with a product transformed side
// by side, each thread with its own lines. False when a thread's lines
// cannot be had.
bool depth_back_transforms(EngineState& S, const StoreDims& d, int32_t ISEQ, float TRIAL,
                           std::complex<float>* WSPEC) {
  const int32_t group = lines_per_task(d.LY, kColumnGroup);
  const int32_t groups = (d.LX21 + group - 1) / group;
  return parallel_range_dynamic(
      1, groups, 1,
      [&] {
        ColumnWork work;
        for (int32_t q = 0; q < group; ++q) work.X[size_t(q)].resize(size_t(d.LY));
        return work;
      },
      [&](int32_t g, ColumnWork& work) {
        int32_t ms[kColumnGroup];
        int32_t count = 0;
        const int32_t m0 = 1 + (g - 1) * group;
        for (int32_t m = m0; m < m0 + group && m <= d.LX21; ++m) {
          if (has_product(ISEQ, TRIAL, m)) ms[count++] = m;
        }
        if (count > 0) column_steps(S, d, ms, count, work, WSPEC);
      });
}

// Rows go through the azimuth transforms eight at a time.
constexpr int32_t kBunch = 8;

// RSTORE and TSTORE, which both take the response, and its sign.
struct Stores {
  float* R;
  float* T;
  float polarity;
};

// The grid rows JSS..JFF within the stores, in blocks of whole bunches of
// eight, so that the reads of WSPEC and the writes of the stores, all
// strided by JDIM, take a stretch of whole cache lines of each column at a
// time. Without the lanes (short rows, or tables of another length) a block
// is one bunch, its rows transformed as lines of their own.
struct RowBlocks {
  int32_t first_row;
  int32_t last_row;
  bool lanes;
  int32_t per_block;  // bunches in a block
  int32_t block_rows;
  int32_t blocks;
};

RowBlocks row_blocks(const EngineState& S, const StoreDims& d) {
  RowBlocks b{};
  b.first_row = std::max(S.JSS, 1);
  b.last_row = std::min(S.JFF, d.JDIM);
  b.lanes = d.LX >= kEightLinesMinLength && S.HARTLEY_BUILT_N == d.LX;
  b.per_block = b.lanes ? std::clamp(4096 / d.LX, 1, 8) : 1;
  b.block_rows = b.per_block * kBunch;
  b.blocks = b.last_row >= b.first_row ? (b.last_row - b.first_row) / b.block_rows + 1 : 0;
  return b;
}

// has_product of every wavenumber column, by its number, for the row loop.
std::vector<char> carried_columns(const StoreDims& d, int32_t ISEQ, float TRIAL) {
  std::vector<char> carried(size_t(d.LX21) + 1, 0);
  for (int32_t m = 1; m <= d.LX21; ++m) carried[size_t(m)] = has_product(ISEQ, TRIAL, m) ? 1 : 0;
  return carried;
}

// A thread's work in the row loop, kept from block to block: a line for
// each row of a bunch, the lanes' lines side by side, and the transforms'
// own work. Obtained without throwing, as nothing may leave the parallel
// region: `ready` is false, and `failed` set, when any of it cannot be had.
struct RowWork {
  RowWork(const StoreDims& d, const RowBlocks& rows, std::atomic<bool>& failed) {
    for (Line& y : Y) {
      y = obtain_work_line(size_t(d.LX), failed);
      ready = ready && !y.empty();
    }
    try {
      if (rows.lanes)
        side_by_side.resize(2 * size_t(rows.per_block) * size_t(kBunch) * size_t(d.LX));
    } catch (...) {
      failed = true;
      ready = false;
    }
  }
  std::array<Line, kBunch> Y;
  std::vector<float> side_by_side;
  FhtLineWork transform;
  bool ready = true;
};

// `count` bunches of eight grid rows from J0 at once, in the lanes.
// Each column of WSPEC holds a bunch's rows side by side, as the transform
// takes eight lines, so the loading of MODE 1, Re - Im of every value of
// each row's Hermitian line, goes straight from WSPEC into the lanes; the
// unloading, the division by sqrt(LX), goes straight into RSTORE and
// TSTORE, times the polarity. The bunches of a block are read and written
// together, a stretch of 8 `count` rows of each column at a time.
// `work` holds 16 LX floats per bunch; the transforms' own work comes from
// `transform`. False, with nothing stored, when the transform refuses the
// lines or its work cannot be had: built twice, it must throw nothing (see
// CORVANTA_CLONES).
CORVANTA_CLONES bool bunches_in_lanes(const EngineState& S, const StoreDims& d,
                                      const std::complex<float>* WSPEC, const char* carried,
                                      int32_t J0, int32_t count, const Stores& out, float* work,
                                      FhtLineWork& transform) noexcept {
  const size_t line_floats = 8 * size_t(d.LX);
  float* in = work;
  float* lines = work + size_t(count) * line_floats;
  const V8 zero{};
  for (int32_t k = 1; k <= d.LX21; ++k) {
    const float* w =
        reinterpret_cast<const float*>(WSPEC + size_t(k - 1) * size_t(d.JDIM) + size_t(J0 - 1));
    for (int32_t b = 0; b < count; ++b) {
      V8 re = zero, im = zero;  // a column without product holds zeros
      if (carried[k] != 0) {
        const V8 x = load8(w + 16 * size_t(b)), y = load8(w + 16 * size_t(b) + 8);
        re = __builtin_shufflevector(x, y, 0, 2, 4, 6, 8, 10, 12, 14);
        im = __builtin_shufflevector(x, y, 1, 3, 5, 7, 9, 11, 13, 15);
      }
      // Y(k) is the value, Y(LX + 2 - k) its conjugate; at k = LX21 both
      // are the same entry and the conjugate stays.
      float* to = in + size_t(b) * line_floats;
      if (k < d.LX21) store8(to + 8 * size_t(k - 1), re - im);
      if (k >= 2) store8(to + 8 * size_t(d.LX + 1 - k), re - (-im));
    }
  }
  try {
    for (int32_t b = 0; b < count; ++b) {
      if (!hartley_core_lanes(S, d.LX, in + size_t(b) * line_floats,
                              lines + size_t(b) * line_floats, &transform))
        return false;
    }
  } catch (...) {
    return false;
  }
  // N an even power of two: 1/sqrt(N) is exact, and the product by it is the
  // quotient bit for bit.
  const float s = std::sqrt(static_cast<float>(d.LX));
  const bool exact = (__builtin_ctz(static_cast<uint32_t>(d.LX)) & 1) == 0;
  const V8 by = V8{} + s, inverse = V8{} + 1.0f / s, polarity = V8{} + out.polarity;
  for (int32_t i = d.ISTART; i <= d.IFIN; ++i) {
    const size_t at = size_t(i - 1) * size_t(d.JDIM) + size_t(J0 - 1);
    for (int32_t b = 0; b < count; ++b) {
      const V8 x = load8(lines + size_t(b) * line_floats + 8 * size_t(i - 1));
      const V8 v = (exact ? x * inverse : x / by) * polarity;
      store8(out.R + at + 8 * size_t(b), v);
      store8(out.T + at + 8 * size_t(b), v);
    }
  }
  return true;
}

// `n` grid rows from J0, at most a bunch, as lines of their own: each
// row's Hermitian line rebuilt from WSPEC, transformed back along azimuth,
// and its real parts times the polarity stored. False when the transform
// refuses the lines.
bool rows_as_lines(const EngineState& S, const StoreDims& d, const std::complex<float>* WSPEC,
                   const char* carried, int32_t J0, int32_t n, const Stores& out, RowWork& work) {
  std::array<Line, kBunch>& Y = work.Y;
  for (int32_t k = 1; k <= d.LX21; ++k) {
    const std::complex<float>* w = &WSPEC[size_t(k - 1) * size_t(d.JDIM) + size_t(J0 - 1)];
    for (int32_t r = 0; r < n; ++r) {
      const std::complex<float> v = carried[size_t(k)] != 0 ? w[r] : std::complex<float>();
      Y[size_t(r)][size_t(k - 1)] = v;
      if (k >= 2) Y[size_t(r)][size_t(d.LX + 1 - k)] = std::conj(v);
    }
  }
  std::array<std::complex<float>*, kBunch> rows{};
  for (int32_t r = 0; r < n; ++r) rows[size_t(r)] = Y[size_t(r)].data();
  if (!hartley_transform_lines(S, d.LX, std::span(rows).first(size_t(n)), 1, &work.transform))
    return false;
  for (int32_t i = d.ISTART; i <= d.IFIN; ++i) {
    const size_t at = size_t(i - 1) * size_t(d.JDIM) + size_t(J0 - 1);
    for (int32_t r = 0; r < n; ++r) {
      const float v = Y[size_t(r)][size_t(i - 1)].real() * out.polarity;
      out.R[at + size_t(r)] = v;
      out.T[at + size_t(r)] = v;
    }
  }
  return true;
}

// Block `blk` of the row loop: its whole bunches in the lanes, the rows
// left over as lines of their own. False on any failure.
bool response_block(const EngineState& S, const StoreDims& d, const RowBlocks& rows, int32_t blk,
                    const std::complex<float>* WSPEC, const char* carried, const Stores& out,
                    RowWork& work) noexcept {
  try {
    const int32_t first = rows.first_row + blk * rows.block_rows;
    const int32_t in_block = std::min(rows.block_rows, rows.last_row - first + 1);
    const int32_t whole = rows.lanes ? in_block / kBunch : 0;
    if (whole > 0 && !bunches_in_lanes(S, d, WSPEC, carried, first, whole, out,
                                       work.side_by_side.data(), work.transform))
      return false;
    const int32_t n = in_block - whole * kBunch;
    return n == 0 || rows_as_lines(S, d, WSPEC, carried, first + whole * kBunch, n, out, work);
  } catch (...) {
    return false;
  }
}

// DECON_PARALLEL_1: grid rows, each rebuilt as a Hermitian line from the
// non-negative wavenumbers and transformed back along azimuth into both
// stores. False when a thread's work cannot be had or a transform refuses.
bool azimuth_back_transforms(const EngineState& S, const StoreDims& d, const RowBlocks& rows,
                             const std::complex<float>* WSPEC, const char* carried,
                             const Stores& out) {
  std::atomic<bool> failed{false};
#pragma omp parallel
  {
    RowWork work(d, rows, failed);
#pragma omp for schedule(static)
    for (int32_t blk = 0; blk < rows.blocks; ++blk) {
      if (!work.ready) continue;
      if (!response_block(S, d, rows, blk, WSPEC, carried, out, work)) failed = true;
    }
  }
  return !failed;
}

// TSTORE is a copy of all of RSTORE; the response itself went into both
// already, so only what lies around it is copied. False when the loop
// cannot run.
bool copy_around_response(const StoreDims& d, const RowBlocks& rows, const Stores& out) {
  return parallel_range(1, d.IFIN, [&](int32_t i) {
    const size_t column = size_t(i - 1) * size_t(d.JDIM);
    if (i < d.ISTART || rows.first_row > rows.last_row) {
      std::copy_n(out.R + column, size_t(d.JDIM), out.T + column);
      return;
    }
    std::copy_n(out.R + column, size_t(rows.first_row - 1), out.T + column);
    std::copy(out.R + column + size_t(rows.last_row), out.R + column + size_t(d.JDIM),
              out.T + column + size_t(rows.last_row));
  });
}

}  // namespace

void DECON(EngineState& S, float TRIAL, int32_t PKPIK, int32_t ISEQ, int32_t& IERR) {
  const StoreDims d = publish_store_dims(S);
  if (!size_response_columns(S, d)) {
    allocation_failure(S, d, IERR);
    return;
  }
  // An array of complex values may be taken as pairs of floats and back.
  std::complex<float>* WSPEC = reinterpret_cast<std::complex<float>*>(S.response_columns.data());
  MODULE_STORE_DIMENSIONS_mp_JSS = S.JSS;
  MODULE_STORE_DIMENSIONS_mp_JFF = S.JFF;

  // Both loops read shared tables only; make sure none is built inside them.
  try {
    prepare_fht_tables(S, d.LY);
  } catch (const std::bad_alloc&) {
    allocation_failure(S, d, IERR);
    return;
  }
  if (!depth_back_transforms(S, d, ISEQ, TRIAL, WSPEC)) {
    allocation_failure(S, d, IERR);
    return;
  }
  const RowBlocks rows = row_blocks(S, d);
  const std::vector<char> carried = carried_columns(d, ISEQ, TRIAL);
  const Stores stores{MODULE_RSTORE_mp_RSTORE, MODULE_TSTORE_mp_TSTORE, static_cast<float>(PKPIK)};
  if (!azimuth_back_transforms(S, d, rows, WSPEC, carried.data(), stores) ||
      !copy_around_response(d, rows, stores))
    allocation_failure(S, d, IERR);
}

}  // namespace corvanta
