#include "engine/picking/decon.h"

#include "engine/modules/error_codes.h"

namespace corvanta {

void DECON(EngineState& S, float, int32_t, int32_t, int32_t& IERR) {
  raise_own_error(S.listing, kErrStageMissing, "DECON", IERR);
}

}  // namespace corvanta
