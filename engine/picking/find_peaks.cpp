/*
 * Finds breakout picks for one trial length by scanning the response store RSTORE over rows
 * JSS+1..JFF-1 and columns S.IS up to the smaller of S.IF and LX/2. Columns are scanned in
 * parallel, and each one collects its own records. Those records are then written to the picks
 * file in one flush. Only a strict local maximum over its eight neighbours that reaches AMPMIN is
 * kept, stored with amplitude E*PKPIK and code 210.
 */
#include "engine/picking/find_peaks.h"

#include <algorithm>
#include <new>

#include "engine/modules/error_codes.h"
#include "engine/modules/module_variables.h"
#include "engine/picking/picks_file.h"
#include "engine/picking/search_support.h"

namespace corvanta {

void FIND_PEAKS(EngineState& S, std::FILE* picks, float TRIAL, int32_t PKPIK, float AMPMIN,
                int32_t& IERR) {
  if (!stores_cover_grid(S, false, IERR)) return;
  const int32_t LX = MODULE_PARAMETERS_mp_LX;
  const int32_t JSS = S.JSS;
  const int32_t JFF = S.JFF;
  const StoreView R{MODULE_RSTORE_mp_RSTORE, size_t(MODULE_STORE_DIMENSIONS_mp_JDIM)};
  try {
    ColumnRecords found(LX);
    // Only the first half-turn is recorded (its twin follows in ranking), so
    // the columns beyond it are not visited at all.
    const int32_t last = std::min(S.IF, LX / 2);
    const bool complete = parallel_range(S.IS, last, [&](int32_t i) {
      std::vector<PickRecord>& out = found.column(i);
      const int32_t im = left_of(i, LX);
      const int32_t ip = right_of(i, LX);
      // The rows stop one short of JSS and JFF, so that j-1 and j+1 always stay inside the grid.
      for (int32_t j = JSS + 1; j <= JFF - 1; ++j) {
        const float E = R(j, i);
        if (E < AMPMIN) continue;
        // An equal neighbour also rejects the pick, so a flat plateau of equal responses yields no
        // pick at all.
        if (R(j - 1, i) >= E || R(j + 1, i) >= E || R(j - 1, im) >= E || R(j, im) >= E ||
            R(j + 1, im) >= E || R(j - 1, ip) >= E || R(j, ip) >= E || R(j + 1, ip) >= E)
          continue;
        out.push_back({TRIAL, i, j, TRIAL, E * static_cast<float>(PKPIK), TRIAL, 210, TRIAL});
      }
    });
    // An incomplete parallel pass is treated like a failed allocation and reported through the
    // catch below.
    if (!complete) throw std::bad_alloc();
    if (!found.flush(picks)) raise_own_error(S.listing, kErrPicksFileWrite, kPicksFileName, IERR);
  } catch (const std::bad_alloc&) {
    raise_own_error(S.listing, kErrSearchAllocation, "FIND_PEAKS", IERR);
  }
}

}  // namespace corvanta
