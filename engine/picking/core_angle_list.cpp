#include "engine/picking/core_angle_list.h"

#include "engine/modules/error_codes.h"

namespace corvanta {

void CORE_ANGLE_LIST(EngineState& S, float, int32_t&, std::span<float>, int32_t, int32_t, float&,
                     float, float&, int32_t& IERR) {
  raise_own_error(S.listing, kErrStageMissing, "CORE_ANGLE_LIST", IERR);
}

}  // namespace corvanta
