#pragma once
// Confirmation of a breakout candidate on the conditioned image: the two
// windows of NBX columns by LPX rows, half a turn apart, must look more like
// the candidate's amplitude than like zero. A confirmed breakout is erased by
// subtracting the amplitude from every pixel of both windows.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/modules/engine_state.h"

namespace corvanta {

// Pixel list of one confirmation, kept between calls.
struct BreakoutWindowWork {
  std::vector<int64_t> pixels;  // offsets into the image
};

// Sets IACCEPT to 1 when the candidate at (ICOL, IROW) with signed amplitude
// AMP is confirmed; leaves it unchanged otherwise. Reads LX, LY and LX21 of
// the grid and its data rows JSS..JFF.
void CHECK_BREAKOUT(const EngineState& S, int32_t ICOL, int32_t IROW, float AMP, int32_t NBX,
                    int32_t LPX, int32_t& IACCEPT, int32_t NCOL, int32_t NBCOL,
                    std::span<float> SCAN, BreakoutWindowWork& work);

}  // namespace corvanta
