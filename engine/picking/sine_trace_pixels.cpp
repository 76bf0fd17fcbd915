#include "engine/picking/sine_trace_pixels.h"

#include <algorithm>

#include "common/degree_trig.h"
#include "common/rounding.h"

namespace corvanta {

void SINE_TRACE_PIXELS(EngineState& S, int32_t I0, int32_t JC, float CA, float BDIAM, float DYB,
                       int32_t LX, float DY, int32_t NCOL, int32_t& NPIX,
                       std::vector<TracePixel>& pixels) {
  pixels.clear();
  NPIX = 0;
  if (LX <= 0) return;
  // Same half-height and band rule as the template, so that the statistics
  // follow the very trace whose response was searched.
  const float A = BDIAM * cosd(CA) / (2.0f * sind(CA));
  const float step = 360.0f / static_cast<float>(LX);
  // Only rows JSS..JFF are kept, which also bounds the loop below whatever
  // the half-height.
  const int64_t kmin = int64_t{S.JSS} - JC + 1;
  const int64_t kmax = int64_t{S.JFF} - JC + 1;
  pixels.reserve(size_t(LX));
  for (int32_t i = 1; i <= LX; ++i) {
    const int64_t shifted = (int64_t{I0} + i - 2) % LX;
    const int32_t c = static_cast<int32_t>(shifted < 0 ? shifted + LX : shifted) + 1;
    if (c > NCOL) continue;
    const float t = sind(static_cast<float>(i - 1) * step) * A;
    const float lo = t - DYB / 2.0f;
    const float hi = t + DYB / 2.0f;
    const int64_t k1 = std::max<int64_t>(int64_t{nint_sat(lo / DY)} + 1, kmin);
    const int64_t k2 = std::min<int64_t>(int64_t{nint_sat(hi / DY)} + 1, kmax);
    for (int64_t k = k1; k <= k2; ++k) {
      const float depth = static_cast<float>(k - 1) * DY;
      if (lo <= depth && depth < hi)
        pixels.push_back({static_cast<float>(c), static_cast<float>(JC + k - 1)});
    }
  }
  NPIX = static_cast<int32_t>(pixels.size());
}

}  // namespace corvanta
