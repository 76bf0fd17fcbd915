#include "engine/picking/event_pick.h"

#include "engine/modules/error_codes.h"

namespace corvanta {

void EVENT_PICK(EngineState& S, std::FILE*, std::FILE*& temp_war, int32_t, float, int32_t, int32_t,
                float, float, float, int32_t, const ClassTables&, int32_t, int32_t,
                std::span<float>, int32_t, int32_t, std::span<float>, int32_t& count, float,
                int32_t& IERR) {
  if (temp_war != nullptr) std::fclose(temp_war);
  temp_war = nullptr;
  count = 0;
  raise_own_error(S.listing, kErrStageMissing, "EVENT_PICK", IERR);
}

}  // namespace corvanta
