#pragma once
// Scan preparation: the working grid, background removal, normalisation,
// resampling onto LX columns, depth tails and the scan spectrum V_SPEC.

#include <cstdint>
#include <span>

#include "engine/modules/engine_state.h"

namespace corvanta {

void READ_SCAN(EngineState& S, float BDIAM, int32_t& NTOTX, int32_t& NTOTY, int32_t ISEQ,
               int32_t& NCOL, int32_t PKPIK, int32_t& NBX, float& VMIN, int32_t ISSAVE,
               int32_t TRUNCTYPE, float TRUNCVAL, int32_t IB, float& WIN_B, float AZRANGE,
               int32_t NBDATA, int32_t NBCOL, std::span<float> SrcImage, int32_t NDEPTH,
               float WC_DUMMY, int32_t& IERR);

}  // namespace corvanta
