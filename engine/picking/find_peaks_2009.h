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

// Odd window widths from 1 up to the first that reaches NAPP. The list stops
// early at the first width too tall for the data rows JSS..JFF to hold a
// candidate row, since no later width could hold one either.
std::vector<int32_t> window_widths(int32_t NAPP, int32_t JSS, int32_t JFF);

// Sums of the image over W rows from each row `top` = 1..NBDATA-W+1 down, in
// each of columns 1..LX: sums[(top-1)*LX + col-1], added row after row from
// the top as a direct sum over the window would. Widens sums over from_W
// rows (0: none yet, `sums` is set up) to to_W rows.
void extend_window_sums(std::span<const float> SrcImage, int32_t NBDATA, int32_t NBCOL,
                        int32_t LX, int32_t from_W, int32_t to_W, std::vector<float>& sums);

}  // namespace corvanta
