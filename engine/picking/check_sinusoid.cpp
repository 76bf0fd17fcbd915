#include "engine/picking/check_sinusoid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include <omp.h>

#include "common/degree_trig.h"
#include "common/parallel_range.h"
#include "common/rounding.h"

namespace corvanta {

namespace {

// Trace pixels summed below which the columns are walked on one thread.
// The pixels of a walk lie a row apart, each in a cache line of its own, so
// a few thousand would already be worth sharing on a quiet machine; but a
// run confirms thousands of candidates, and once other programs take
// processors in the middle of a run each parallel walk waits for a thread
// that has lost its processor: thousands of short walks on all threads
// then made a long run slower than on one thread.
constexpr int64_t kParallelPixels = 1 << 15;
constexpr int32_t kColumnBlock = 16;

// The confirmation, reading `image`; a confirmed event is erased into
// `erase_into` (the same image) unless that is null.
bool confirm(const EngineState& S, int32_t ICOL, int32_t IROW, float AMP, float CA, float BDIAM,
             float THICKW, int32_t LX, float DY, int32_t NCOL, int32_t NBDATA, int32_t NBCOL,
             const float* image, float* erase_into, int32_t PKPIK,
             std::span<const float> SINTAB, SinusoidTraceWork& work) {
  work.first_row = std::numeric_limits<int64_t>::max();
  work.last_row = std::numeric_limits<int64_t>::min();
  if (LX <= 0) return false;
  const float Am = (BDIAM * cosd(CA)) / (2.0f * sind(CA));
  const float H = 0.5f * THICKW;
  const int64_t W = nint_sat(THICKW / DY);
  using Column = SinusoidTraceWork::Column;
  work.columns.resize(size_t(LX));

  // Column i of the walk around the hole from ICOL: where its trace band
  // meets the data rows, and the sums over its trace pixels and their side
  // rows, each in row order. Rows outside JSS..JFF never hold a trace pixel,
  // so the band is walked only where it meets them; this bounds the walk
  // for any amplitude.
  const auto trace_row = [&](const Column& c, int64_t m) {
    const float depth = static_cast<float>(m) * DY;
    const int64_t r = IROW + m;
    return c.t - H <= depth && depth < c.t + H && r - W >= 1 && r + W <= NBDATA;
  };
  const auto walk = [&](int32_t i) {
    Column& c = work.columns[size_t(i)];
    c = Column{};
    c.P = ((int64_t{ICOL} - 1 + i) % LX + LX) % LX + 1;
    if (c.P > NCOL) return;
    c.t = SINTAB[size_t(i)] * Am;
    c.m_lo = std::max<int64_t>(nint_sat((c.t - H) / DY), int64_t{S.JSS} - IROW);
    c.m_hi = std::min<int64_t>(nint_sat((c.t + H) / DY), int64_t{S.JFF} - IROW);
    // Summed in locals: sums kept in the column would be stored and read
    // back on every row, since the image's values might be the same memory.
    float trace_sum = 0.0f;
    float side_sum = 0.0f;
    int32_t n = 0;
    const float* const column = image + (c.P - 1);
    for (int64_t m = c.m_lo; m <= c.m_hi; ++m) {
      if (!trace_row(c, m)) continue;
      const int64_t r = IROW + m;
      trace_sum += column[(r - 1) * NBCOL];
      side_sum += column[(r - W - 1) * NBCOL] + column[(r + W - 1) * NBCOL];
      ++n;
    }
    c.trace_sum = trace_sum;
    c.side_sum = side_sum;
    c.n = n;
  };
  // The columns are independent: each is taken whole by one thread, in
  // blocks of neighbours, and the walk's sums are added up below in its order.
  const int64_t band = 2 * (int64_t{nint_sat(H / DY)} + 1);
  const bool shared = int64_t{LX} * band >= kParallelPixels && omp_get_max_threads() > 1;
  const int32_t blocks = (LX + kColumnBlock - 1) / kColumnBlock;
  const auto each_column = [&](const auto& body) {
    const auto block = [&](int32_t b) {
      for (int32_t i = b * kColumnBlock; i < std::min(LX, (b + 1) * kColumnBlock); ++i) body(i);
    };
    if (shared) {
      // A walk cut short is no decision.
      if (!parallel_range(0, blocks - 1, block)) throw std::bad_alloc();
    } else {
      for (int32_t b = 0; b < blocks; ++b) block(b);
    }
  };
  each_column(walk);

  float U = static_cast<float>(NCOL);
  float S_trace = 0.0f;
  float S_side = 0.0f;
  for (Column& c : work.columns) {
    if (c.P > NCOL) continue;
    if (c.m_lo <= c.m_hi) {
      // Side rows lie W rows either way, whatever W's sign.
      work.first_row = std::min(work.first_row, IROW + c.m_lo - std::abs(W));
      work.last_row = std::max(work.last_row, IROW + c.m_hi + std::abs(W));
    }
    if (c.n >= 1) {
      c.B = (c.side_sum * 0.5f) / static_cast<float>(c.n);
      S_side += c.B;
      S_trace += c.trace_sum / static_cast<float>(c.n);
    } else {
      U -= 1.0f;
    }
  }

  if (!(U > 0.0f)) return false;
  const float D = (static_cast<float>(PKPIK) * (S_trace - S_side)) / U;
  if (!(0.25f * D >= std::fabs(D - std::fabs(AMP)))) return false;
  if (erase_into == nullptr) return true;
  // Each trace pixel becomes the mean of its column's side rows; the pixels
  // of different columns are different.
  each_column([&](int32_t i) {
    const Column& c = work.columns[size_t(i)];
    if (c.P > NCOL || c.n < 1) return;
    for (int64_t m = c.m_lo; m <= c.m_hi; ++m)
      if (trace_row(c, m)) erase_into[size_t((IROW + m - 1) * NBCOL + (c.P - 1))] = c.B;
  });
  return true;
}

}  // namespace

void CHECK_SINUSOID(const EngineState& S, int32_t ICOL, int32_t IROW, float AMP, float CA,
                    float BDIAM, float THICKW, int32_t LX, float DY, int32_t& IACCEPT, int32_t NCOL,
                    int32_t NBDATA, int32_t NBCOL, std::span<float> SCAN, int32_t PKPIK,
                    std::span<const float> SINTAB, SinusoidTraceWork& work) {
  if (confirm(S, ICOL, IROW, AMP, CA, BDIAM, THICKW, LX, DY, NCOL, NBDATA, NBCOL, SCAN.data(),
              SCAN.data(), PKPIK, SINTAB, work))
    IACCEPT = 1;
}

bool sinusoid_confirmed(const EngineState& S, int32_t ICOL, int32_t IROW, float AMP, float CA,
                        float BDIAM, float THICKW, int32_t LX, float DY, int32_t NCOL,
                        int32_t NBDATA, int32_t NBCOL, std::span<const float> SCAN, int32_t PKPIK,
                        std::span<const float> SINTAB, SinusoidTraceWork& work) {
  return confirm(S, ICOL, IROW, AMP, CA, BDIAM, THICKW, LX, DY, NCOL, NBDATA, NBCOL, SCAN.data(),
                 nullptr, PKPIK, SINTAB, work);
}

}  // namespace corvanta
