#pragma once
// Sinusoid peak search of one trial core angle: window sums of the response
// over a growing list of widths, candidates that stand out from the windows
// one width above and below and from their neighbours, each tested along the
// whole trace on the conditioned image and appended to the picks file.

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "engine/modules/engine_state.h"
#include "engine/picking/sine_trace_pixels.h"

namespace corvanta {

// IERR: 37 when the picks file cannot be written, 60 when work arrays cannot
// be had, 61 when the stores or the image do not cover the grid.
void FIND_PEAKS_2009(EngineState& S, std::FILE* picks, float CA, int32_t PKPIK, int32_t NPIX,
                     std::span<const TracePixel> pixels, float AMPMIN, float DCT, int32_t NBDATA,
                     int32_t NBCOL, std::span<const float> SrcImage, float MINW, float APPMAX,
                     float THICK, int32_t& IERR);

// The least float d with d / W (in float) not below AMPMIN. The float
// quotient never falls as d rises, so for every d, NaN included,
// d < contrast_threshold(AMPMIN, W) exactly when d / W < AMPMIN: the
// contrast test without a division.
float contrast_threshold(float AMPMIN, int32_t W);

// Odd window widths from 1 up to the first that reaches NAPP. The list stops
// early at the first width too tall for the data rows JSS..JFF to hold a
// candidate row, since no later width could hold one either.
std::vector<int32_t> window_widths(int32_t NAPP, int32_t JSS, int32_t JFF);

}  // namespace corvanta
