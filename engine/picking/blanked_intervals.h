#pragma once
// The blanked intervals of a run: depth intervals of the blanking file that
// the sinusoid search leaves out, turned into grid rows.

#include <cstdint>

#include "engine/modules/engine_state.h"

namespace corvanta {

// Reads the NBLANKED intervals of the file named in BXFILE into JBLANKU and
// JBLANKL, as rows of the grid that READ_SCAN left (ZTOP, DY, JSS), listing
// each. IERR 35 when the arrays are missing or the file cannot be opened or
// holds fewer intervals than were counted.
void read_blanked_intervals(EngineState& S, int32_t& IERR);

}  // namespace corvanta
