#include "engine/picking/sinu_spect.h"

#include "engine/modules/error_codes.h"

namespace corvanta {

void SINU_SPECT(EngineState& S, float, int32_t, float, int32_t, int32_t, int32_t, float&,
                int32_t& IERR) {
  raise_own_error(S.listing, kErrStageMissing, "SINU_SPECT", IERR);
}

}  // namespace corvanta
