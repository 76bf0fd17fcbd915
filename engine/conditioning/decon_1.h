#pragma once
// Filter run: the scan spectrum filtered in the wavenumber domain and
// transformed back into DestImage.

#include <cstdint>
#include <span>

#include "engine/modules/engine_state.h"

namespace corvanta {

// Multiplies V_SPEC by the response of FILTER_RESPONSE, inverts it and writes
// grid rows JSS..JFF, columns IS..IF into DestImage rows JSS-NTAILY..,
// NDESTCOL values per row (NDATA rows); RSTORE receives PKPIK times the
// filtered grid. Publishes IS17, IF17, JSS and JFF for the caller. IERR: 8
// strike parameters refused, 19 work arrays not obtained, 55 the image does
// not fit DestImage, 56 grid bounds unusable; DestImage untouched on each.
void DECON_1(EngineState& S, int32_t PKPIK, int32_t ISEQ, float WHEAD, float WSHLD, int32_t IND,
             int32_t ITYP, float STRIKE, float HASTR, int32_t NDATA, int32_t NDESTCOL,
             std::span<float> DestImage, int32_t& IERR);

}  // namespace corvanta
