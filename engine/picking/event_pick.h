#pragma once
// Event ranking: candidates of the picks file confirmed on the conditioned
// image, one event at most per depth window, ranked into classes.

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "engine/modules/engine_state.h"

namespace corvanta {

// The class table of the record, as the ranking reads it. KCLASS[K-1][L-1]
// is the code K of class L; classes beyond nClass read as zero.
struct ClassTables {
  std::array<float, 20> CAMIN{};
  std::array<float, 20> CAMAX{};
  std::array<float, 20> STRONG_CO{};
  std::array<float, 20> INTERM_CO{};
  std::array<std::array<int32_t, 20>, 3> KCLASS{};
};

// Reads the picks file (rewinding it), sets S.JSS and S.JFF from its grid
// record, confirms candidates on SrcImage (erasing accepted events from it)
// and fills `count` rows of DestImage with the nine-value event rows.
// Without classes (nClass <= 0) the events go straight into DestImage; with
// classes every accepted event is appended to the open picks list
// `temp_war`, and the ranked classes follow each other in DestImage in class
// order. Breakout runs (ISEQ -1) add each row's twin half a turn away.
// DestImage needs a row per depth window (twice that for breakouts, and one
// set per class); the engine never writes past NDATA rows. EVENT_PICK closes
// `temp_war` and sets it to null.
void EVENT_PICK(EngineState& S, std::FILE* picks, std::FILE*& temp_war, int32_t PKPIK, float BDIAM,
                int32_t ISEQ, int32_t NBX, float AMPMIN, float DCT, float DEN, int32_t nClass,
                const ClassTables& classes, int32_t NDATA, int32_t NDESTCOL,
                std::span<float> DestImage, int32_t NBDATA, int32_t NBCOL,
                std::span<float> SrcImage, int32_t& count, float THICK, int32_t& IERR);

}  // namespace corvanta
