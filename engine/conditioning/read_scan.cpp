#include "engine/conditioning/read_scan.h"

#include "engine/modules/error_codes.h"

namespace corvanta {

void READ_SCAN(EngineState& S, float, int32_t&, int32_t&, int32_t, int32_t&, int32_t, int32_t&,
               float&, int32_t, int32_t, float, int32_t, float&, float, int32_t, int32_t,
               std::span<float>, int32_t, float, int32_t& IERR) {
  raise_own_error(S.listing, kErrStageMissing, "READ_SCAN", IERR);
}

}  // namespace corvanta
