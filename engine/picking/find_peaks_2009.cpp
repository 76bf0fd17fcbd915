#include "engine/picking/find_peaks_2009.h"

#include "engine/modules/error_codes.h"

namespace corvanta {

void FIND_PEAKS_2009(EngineState& S, std::FILE*, float, int32_t, int32_t,
                     std::span<const TracePixel>, float, float, int32_t, int32_t,
                     std::span<const float>, float, float, float, int32_t& IERR) {
  raise_own_error(S.listing, kErrStageMissing, "FIND_PEAKS_2009", IERR);
}

}  // namespace corvanta
