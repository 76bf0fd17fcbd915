#include "engine/picking/find_peaks.h"

#include "engine/modules/error_codes.h"

namespace corvanta {

void FIND_PEAKS(EngineState& S, std::FILE*, float, int32_t, int32_t, float, int32_t& IERR) {
  raise_own_error(S.listing, kErrStageMissing, "FIND_PEAKS", IERR);
}

}  // namespace corvanta
