#include "engine/conditioning/decon_1.h"

#include "engine/modules/error_codes.h"

namespace corvanta {

void DECON_1(EngineState& S, int32_t, int32_t, float, float, int32_t, int32_t, float, float,
             int32_t, int32_t, std::span<float>, int32_t& IERR) {
  raise_own_error(S.listing, kErrStageMissing, "DECON_1", IERR);
}

}  // namespace corvanta
