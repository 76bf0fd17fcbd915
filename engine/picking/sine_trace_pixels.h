#pragma once
// Pixels of one trial sinusoid drawn from column I0 around centre row JC.

#include <cstdint>
#include <span>

#include "engine/modules/engine_state.h"

namespace corvanta {

struct TracePixel {
  float col;
  float row;
};

inline constexpr int kTracePixelCapacity = 10000;

void SINE_TRACE_PIXELS(EngineState& S, int32_t I0, int32_t JC, float CA, float BDIAM, float DYB,
                       int32_t LX, float DY, int32_t NCOL, int32_t& NPIX,
                       std::span<TracePixel> pixels);

}  // namespace corvanta
