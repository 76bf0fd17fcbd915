#pragma once
// Sinusoid peak search of one trial core angle: window sums of the response
// over a growing list of widths, candidates that stand out from the windows
// one width above and below and from their neighbours, each tested along the
// whole trace on the conditioned image and appended to the picks file.

#include <cstdint>
#include <cstdio>
#include <span>

#include "engine/modules/engine_state.h"
#include "engine/picking/sine_trace_pixels.h"

namespace corvanta {

// IERR: 37 when the picks file cannot be written, 60 when work arrays cannot
// be had, 61 when the stores or the image do not cover the grid.
void FIND_PEAKS_2009(EngineState& S, std::FILE* picks, float CA, int32_t PKPIK, int32_t NPIX,
                     std::span<const TracePixel> pixels, float AMPMIN, float DCT, int32_t NBDATA,
                     int32_t NBCOL, std::span<const float> SrcImage, float MINW, float APPMAX,
                     float THICK, int32_t& IERR);

}  // namespace corvanta
