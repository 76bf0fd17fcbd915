#pragma once
// Breakout peak search of one trial length: strict local maxima of the
// response in the first half-turn of columns, appended to the picks file.

#include <cstdint>
#include <cstdio>

#include "engine/modules/engine_state.h"

namespace corvanta {

// IERR: 37 when the picks file cannot be written, 60 when work arrays cannot
// be had, 61 when the response store does not cover the grid.
void FIND_PEAKS(EngineState& S, std::FILE* picks, float TRIAL, int32_t PKPIK, float AMPMIN,
                int32_t& IERR);

}  // namespace corvanta
