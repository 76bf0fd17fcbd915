/*
 * Derives this call's store sizes from the exported grid sizes and the working grid left in
 * EngineState, then publishes them.
 */
#include "engine/modules/store_dimensions.h"

#include <algorithm>

#include "engine/modules/module_variables.h"

namespace corvanta {

StoreDims publish_store_dims(const EngineState& S) {
  StoreDims d{};
  d.LX = MODULE_PARAMETERS_mp_LX;
  d.LY = MODULE_PARAMETERS_mp_LY;
  d.NY = MODULE_PARAMETERS_mp_NY;
  d.LMAX = std::max(d.LX, d.LY);
  d.ISTART = std::max(S.IS - 1, 1);
  d.LX21 = d.LX / 2 + 1;
  d.IFIN = std::min(S.IF + 1, d.LX);
  const int32_t LY21 = d.LY / 2 + 1;
  // JDIM is the largest of last data row plus one (capped at LY), NY and LY/2+1: with LY 64, NY 50
  // and JFF 40 it is max(41, 50, 33) = 50.
  d.JDIM = std::max({std::min(S.JFF + 1, d.LY), d.NY, LY21});
  MODULE_STORE_DIMENSIONS_mp_LMAX = d.LMAX;
  MODULE_STORE_DIMENSIONS_mp_ISTART = d.ISTART;
  MODULE_PARAMETERS_mp_LX21 = d.LX21;
  MODULE_STORE_DIMENSIONS_mp_IFIN = d.IFIN;
  MODULE_PARAMETERS_mp_LY21 = LY21;
  MODULE_STORE_DIMENSIONS_mp_JDIM = d.JDIM;
  return d;
}

}  // namespace corvanta
