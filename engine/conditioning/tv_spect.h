#pragma once
// The scan spectrum V_SPEC (LY, LX21) of the conditioned working grid: rows
// transformed along azimuth in parallel, then every stored wavenumber column
// along depth.

#include <cstdint>
#include <span>

#include "engine/modules/engine_state.h"

namespace corvanta {

// How null cells are told: by value (rounded to INULL), or not at all when
// every cell of the grid is known to be data.
enum class NullCells { ByValue, None };

// Grid cell (k, l) is SrcImage(k - NDX, l - NDY); a null cell counts as 0.
// In breakout runs (ISEQ -1) only the odd wavenumber columns are transformed
// along depth. IERR 18 when V_SPEC or a work line cannot be allocated.
void TV_SPECT(EngineState& S, int32_t NDX, int32_t NDY, int32_t INULL, int32_t NBDATA,
              int32_t NBCOL, std::span<const float> SrcImage, int32_t ISEQ, int32_t& IERR,
              NullCells null_cells = NullCells::ByValue);

// The depth stage: every transformed wavenumber column of V_SPEC, rows 1..NY
// padded with zeros to LY, gets the complex forward transform along depth.
void SPECT_COLUMNS(EngineState& S, int32_t ISEQ);

}  // namespace corvanta
