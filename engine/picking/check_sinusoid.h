#pragma once
// Confirmation of a sinusoid candidate on the conditioned image: the trace of
// the event around the whole hole must stand out from the rows W above and
// below it by about the candidate's amplitude. A confirmed event is erased
// from the image, each trace pixel replaced by the mean of its two side rows.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/modules/engine_state.h"

namespace corvanta {

// Pixel lists of one confirmation, kept between calls so that they are
// allocated once and grow only for larger traces.
struct SinusoidTraceWork {
  std::vector<int32_t> col;
  std::vector<int32_t> row;
  std::vector<float> value;
};

// Sets IACCEPT to 1 when the candidate at (ICOL, IROW) with amplitude |AMP|
// and core angle CA (degrees) is confirmed; leaves it unchanged otherwise.
// THICKW is the window thickness in metres; SINTAB(k) = sin((k-1)*2pi/LX).
// Reads the data rows JSS..JFF of S.
void CHECK_SINUSOID(const EngineState& S, int32_t ICOL, int32_t IROW, float AMP, float CA,
                    float BDIAM, float THICKW, int32_t LX, float DY, int32_t& IACCEPT, int32_t NCOL,
                    int32_t NBDATA, int32_t NBCOL, std::span<float> SCAN, int32_t PKPIK,
                    std::span<const float> SINTAB, SinusoidTraceWork& work);

}  // namespace corvanta
