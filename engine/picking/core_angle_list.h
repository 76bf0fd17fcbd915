#pragma once
// The trial values of a picking run: core angles spaced in whole rows of
// sinusoid amplitude, or evenly spaced breakout lengths.

#include <cstdint>
#include <span>

#include "engine/modules/engine_state.h"

namespace corvanta {

inline constexpr int kMaxTrialValues = 500;

void CORE_ANGLE_LIST(EngineState& S, float BDIAM, int32_t& NCA, std::span<float> CA_LIST,
                     int32_t NBX, int32_t ISEQ, float& CA_MIN, float CA_MAX, float& CA_INC,
                     int32_t& IERR);

}  // namespace corvanta
