#pragma once
// Pixels of one trial sinusoid drawn from column I0 around centre row JC.

#include <cstdint>
#include <vector>

#include "engine/modules/engine_state.h"

namespace corvanta {

struct TracePixel {
  float col;
  float row;
};

// Replaces `pixels` with the trace, one band of height DYB per column, in
// column order; only columns up to NCOL and rows JSS..JFF are kept.
// NPIX = pixels.size().
void SINE_TRACE_PIXELS(EngineState& S, int32_t I0, int32_t JC, float CA, float BDIAM, float DYB,
                       int32_t LX, float DY, int32_t NCOL, int32_t& NPIX,
                       std::vector<TracePixel>& pixels);

}  // namespace corvanta
