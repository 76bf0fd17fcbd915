#pragma once
// Breakout peak search of one trial length, appended to the picks file.

#include <cstdint>
#include <cstdio>

#include "engine/modules/engine_state.h"

namespace corvanta {

void FIND_PEAKS(EngineState& S, std::FILE* picks, float TRIAL, int32_t PKPIK, int32_t NBX,
                float AMPMIN, int32_t& IERR);

}  // namespace corvanta
