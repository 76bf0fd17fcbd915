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

// `temp_war` is the open picks list (null when nClass is 0); EVENT_PICK
// closes it and sets it to null.
void EVENT_PICK(EngineState& S, std::FILE* picks, std::FILE*& temp_war, int32_t PKPIK, float BDIAM,
                int32_t ISEQ, int32_t NBX, float AMPMIN, float DCT, float DEN, int32_t nClass,
                const ClassTables& classes, int32_t NDATA, int32_t NDESTCOL,
                std::span<float> DestImage, int32_t NBDATA, int32_t NBCOL,
                std::span<float> SrcImage, int32_t& count, float THICK, int32_t& IERR);

}  // namespace corvanta
