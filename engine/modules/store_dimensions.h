#pragma once
// The sizes that the filter run and the template response share with the
// response stores: the grid's transform lengths and the stores' index
// ranges, which both publish in the exported variables.

#include <cstdint>

#include "engine/modules/engine_state.h"

namespace corvanta {

struct StoreDims {
  int32_t LX, LY, NY, LX21, LMAX, ISTART, IFIN, JDIM;
};

// The sizes of this call, from the grid READ_SCAN left, published in the
// exported index ranges (and LX21, LY21).
StoreDims publish_store_dims(const EngineState& S);

}  // namespace corvanta
