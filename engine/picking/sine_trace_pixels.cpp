#include "engine/picking/sine_trace_pixels.h"

namespace corvanta {

void SINE_TRACE_PIXELS(EngineState&, int32_t, int32_t, float, float, float, int32_t, float,
                       int32_t, int32_t& NPIX, std::span<TracePixel>) {
  NPIX = 0;
}

}  // namespace corvanta
