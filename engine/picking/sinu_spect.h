#pragma once
// Template spectrum T_SPEC of one trial value (sinusoid or breakout).

#include <cstdint>

#include "engine/modules/engine_state.h"

namespace corvanta {

void SINU_SPECT(EngineState& S, float BDIAM, int32_t NTOTY, float TRIAL, int32_t ISEQ, int32_t NBX,
                int32_t NCA, float& MINW, int32_t& IERR);

}  // namespace corvanta
