#pragma once
// Response of the image to the current template, into RSTORE and TSTORE.

#include <cstdint>

#include "engine/modules/engine_state.h"

namespace corvanta {

void DECON(EngineState& S, float TRIAL, int32_t PKPIK, int32_t ISEQ, int32_t& IERR);

}  // namespace corvanta
