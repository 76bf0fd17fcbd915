#pragma once
// Template spectrum T_SPEC of one trial value (sinusoid or breakout).

#include <cstdint>
#include <string>

#include "engine/modules/engine_state.h"

namespace corvanta {

// Fills S.T_SPEC (LY, LX21) with the real spectrum of the template of TRIAL:
// a sinusoid of core angle TRIAL (degrees) when ISEQ is 1, otherwise two
// boxes of NBX columns by TRIAL metres. Makes NBX odd, sets NX to LX and, for
// sinusoids, MINW. Returns false when T_SPEC does not hold the template: the
// template does not fit the grid (one listing line, IERR unchanged; the trial
// value is to be skipped), or work storage could not be obtained (IERR 17).
bool SINU_SPECT(EngineState& S, float BDIAM, int32_t NTOTY, float TRIAL, int32_t ISEQ,
                int32_t& NBX, int32_t NCA, float& MINW, int32_t& IERR);

// The listing's line for one trial value: " core angle =" F6.2 " (deg)" or
// " breakout length =" F5.2 " (m)".
std::string trial_line_text(int32_t ISEQ, float TRIAL);

}  // namespace corvanta
