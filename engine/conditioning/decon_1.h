#pragma once
// Filter run: the scan spectrum filtered in the wavenumber domain and
// transformed back into DestImage.

#include <cstdint>
#include <span>

#include "engine/modules/engine_state.h"

namespace corvanta {

void DECON_1(EngineState& S, int32_t PKPIK, int32_t ISEQ, float WHEAD, float WSHLD, int32_t IND,
             int32_t ITYP, float STRIKE, float HASTR, int32_t NDATA, int32_t NDESTCOL,
             std::span<float> DestImage, int32_t& IERR);

}  // namespace corvanta
