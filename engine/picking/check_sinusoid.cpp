#include "engine/picking/check_sinusoid.h"

#include <algorithm>
#include <cmath>

#include "common/degree_trig.h"
#include "common/rounding.h"

namespace corvanta {

void CHECK_SINUSOID(const EngineState& S, int32_t ICOL, int32_t IROW, float AMP, float CA,
                    float BDIAM, float THICKW, int32_t LX, float DY, int32_t& IACCEPT, int32_t NCOL,
                    int32_t NBDATA, int32_t NBCOL, std::span<float> SCAN, int32_t PKPIK,
                    std::span<const float> SINTAB, SinusoidTraceWork& work) {
  if (LX <= 0) return;
  const float Am = (BDIAM * cosd(CA)) / (2.0f * sind(CA));
  const float H = 0.5f * THICKW;
  const int64_t W = nint_sat(THICKW / DY);
  float U = static_cast<float>(NCOL);
  float S_trace = 0.0f;
  float S_side = 0.0f;
  work.col.clear();
  work.row.clear();
  work.value.clear();
  auto pixel = [&](int64_t P, int64_t r) -> float& {
    return SCAN[size_t((r - 1) * NBCOL + (P - 1))];
  };

  for (int32_t i = 0; i < LX; ++i) {
    const int64_t P = ((int64_t{ICOL} - 1 + i) % LX + LX) % LX + 1;
    if (P > NCOL) continue;
    const float t = SINTAB[size_t(i)] * Am;
    // Rows outside JSS..JFF never hold a trace pixel, so the band is walked
    // only where it meets them; this bounds the walk for any amplitude.
    const int64_t m_lo = std::max<int64_t>(nint_sat((t - H) / DY), int64_t{S.JSS} - IROW);
    const int64_t m_hi = std::min<int64_t>(nint_sat((t + H) / DY), int64_t{S.JFF} - IROW);
    float trace_sum = 0.0f;
    float side_sum = 0.0f;
    int32_t n = 0;
    for (int64_t m = m_lo; m <= m_hi; ++m) {
      const int64_t r = IROW + m;
      const float depth = static_cast<float>(m) * DY;
      if (!(t - H <= depth && depth < t + H)) continue;
      if (r - W < 1 || r + W > NBDATA) continue;
      work.col.push_back(static_cast<int32_t>(P));
      work.row.push_back(static_cast<int32_t>(r));
      trace_sum += pixel(P, r);
      side_sum += pixel(P, r - W) + pixel(P, r + W);
      ++n;
    }
    if (n >= 1) {
      const float B = (side_sum * 0.5f) / static_cast<float>(n);
      work.value.insert(work.value.end(), size_t(n), B);
      S_side += B;
      S_trace += trace_sum / static_cast<float>(n);
    } else {
      U -= 1.0f;
    }
  }

  if (!(U > 0.0f)) return;
  const float D = (static_cast<float>(PKPIK) * (S_trace - S_side)) / U;
  if (!(0.25f * D >= std::fabs(D - std::fabs(AMP)))) return;
  IACCEPT = 1;
  for (size_t k = 0; k < work.col.size(); ++k) pixel(work.col[k], work.row[k]) = work.value[k];
}

}  // namespace corvanta
