// Placeholder until the scan spectrum is built.
#include "engine/conditioning/tv_spect.h"
#include "engine/modules/error_codes.h"

namespace corvanta {

void TV_SPECT(EngineState& S, int32_t, int32_t, int32_t, int32_t, int32_t, std::span<const float>,
              int32_t, int32_t& IERR) {
  raise_own_error(S.listing, kErrStageMissing, "TV_SPECT", IERR);
}

}  // namespace corvanta
