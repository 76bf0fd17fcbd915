#include "engine/picking/check_breakout.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/module_variables.h"

namespace corvanta {

void CHECK_BREAKOUT(const EngineState& S, int32_t ICOL, int32_t IROW, float AMP, int32_t NBX,
                    int32_t LPX, int32_t& IACCEPT, int32_t NCOL, int32_t NBCOL,
                    std::span<float> SCAN, BreakoutWindowWork& work) {
  const int64_t LX = MODULE_PARAMETERS_mp_LX;
  const int64_t LY = MODULE_PARAMETERS_mp_LY;
  const int64_t LX21 = MODULE_PARAMETERS_mp_LX21;
  const int64_t h = NBX / 2;
  const int64_t v = LPX / 2;
  // Only rows JSS..JFF are used, directly or after the wrap of rows at or
  // above the top by LY; walking just the rows that can reach them keeps the
  // walk short for any window height.
  const int64_t j_lo = std::max(-v, int64_t{S.JSS} - LY - IROW);
  const int64_t j_hi = std::min(v, int64_t{S.JFF} - IROW);
  float S_abs = 0.0f;
  float S_diff = 0.0f;
  work.pixels.clear();

  for (const int64_t centre : {int64_t{ICOL}, int64_t{ICOL} + (LX21 - 1)}) {
    for (int64_t k = -h; k <= h; ++k) {
      int64_t c = centre + k;
      if (c <= 0) c += LX;
      else if (c > LX) c -= LX;
      if (c > NCOL || c < 1) continue;
      for (int64_t j = j_lo; j <= j_hi; ++j) {
        int64_t r = IROW + j;
        if (r <= 0) r += LY;
        if (r < S.JSS || r > S.JFF) continue;
        const int64_t at = (r - 1) * NBCOL + (c - 1);
        const float value = SCAN[size_t(at)];
        work.pixels.push_back(at);
        S_abs += std::fabs(value);
        S_diff += std::fabs(value - AMP);
      }
    }
  }

  if (!(S_diff < S_abs)) return;
  IACCEPT = 1;
  for (const int64_t at : work.pixels) SCAN[size_t(at)] -= AMP;
}

}  // namespace corvanta
