#pragma once
// Sinusoid peak search of one trial core angle: candidates along the whole
// trace, appended to the picks file.

#include <cstdint>
#include <cstdio>
#include <span>

#include "engine/modules/engine_state.h"
#include "engine/picking/sine_trace_pixels.h"

namespace corvanta {

void FIND_PEAKS_2009(EngineState& S, std::FILE* picks, float CA, int32_t PKPIK, int32_t NPIX,
                     std::span<const TracePixel> pixels, float AMPMIN, float DCT, int32_t NBDATA,
                     int32_t NBCOL, std::span<const float> SrcImage, float MINW, float APPMAX,
                     float THICK, int32_t& IERR);

}  // namespace corvanta
