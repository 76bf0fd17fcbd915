#pragma once
// The engine state a peak search reads, as the scan preparation and the
// response stage leave it for a grid of LX columns and data rows JSS..JFF
// whose response stores hold JDIM rows; no blanked intervals.

#include <cstdint>

#include "engine/modules/engine_state.h"
#include "engine/modules/module_variables.h"

namespace corvanta::testing {

inline void set_search_state(EngineState& S, int32_t LX, int32_t JSS, int32_t JFF, int32_t JDIM,
                             float DY) {
  S.DY = DY;
  S.JSS = JSS;
  S.JFF = JFF;
  S.IS = 1;
  S.IF = LX;
  MODULE_PARAMETERS_mp_LX = LX;
  MODULE_STORE_DIMENSIONS_mp_JDIM = JDIM;
  MODULE_STORE_DIMENSIONS_mp_IFIN = LX;
  MODULE_BLANKED_ZONES_mp_NBLANKED = 0;
}

}  // namespace corvanta::testing
