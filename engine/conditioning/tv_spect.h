#pragma once
// The scan spectrum V_SPEC (LY, LX21) of the conditioned working grid: rows
// transformed along azimuth in parallel, then every stored wavenumber column
// along depth.

#include <cstdint>
#include <span>

#include "engine/modules/engine_state.h"

namespace corvanta {

// Grid cell (k, l) is SrcImage(k - NDX, l - NDY). IERR 18 when V_SPEC cannot
// be allocated.
void TV_SPECT(EngineState& S, int32_t NDX, int32_t NDY, int32_t INULL, int32_t NBDATA,
              int32_t NBCOL, std::span<const float> SrcImage, int32_t ISEQ, int32_t& IERR);

}  // namespace corvanta
