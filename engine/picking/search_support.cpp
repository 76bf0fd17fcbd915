/*
 * Checks that the response stores exist and cover the rows and columns being searched, and writes
 * the framed error otherwise. It also sends the candidates collected per column to the picks file
 * in column order.
 */
#include "engine/picking/search_support.h"

#include <string>

#include "engine/modules/error_codes.h"
#include "engine/modules/module_variables.h"

namespace corvanta {

bool stores_cover_grid(EngineState& S, bool with_tstore, int32_t& IERR) {
  const int32_t LX = MODULE_PARAMETERS_mp_LX;
  const int32_t JDIM = MODULE_STORE_DIMENSIONS_mp_JDIM;
  const int32_t IFIN = MODULE_STORE_DIMENSIONS_mp_IFIN;
  const bool stores = MODULE_RSTORE_mp_RSTORE != nullptr &&
                      (!with_tstore || MODULE_TSTORE_mp_TSTORE != nullptr);
  // Every bound must hold. For example, LX=360, JDIM=1000, IFIN=360, rows 5..900 and columns
  // 1..360 pass, while JFF=1200 fails.
  if (stores && LX >= 1 && S.JSS >= 1 && S.JSS <= S.JFF && S.JFF <= JDIM && IFIN >= LX &&
      S.IS >= 1 && S.IS <= S.IF && S.IF <= LX)
    return true;
  raise_own_error(S.listing, kErrSearchGrid,
                  "LX=" + std::to_string(LX) + " JDIM=" + std::to_string(JDIM) +
                      " IFIN=" + std::to_string(IFIN) + " rows " + std::to_string(S.JSS) + ".." +
                      std::to_string(S.JFF) + " columns " + std::to_string(S.IS) + ".." +
                      std::to_string(S.IF),
                  IERR);
  return false;
}

bool ColumnRecords::flush(std::FILE* picks) {
  // all_ is emptied first so that records from an earlier flush are not written twice, and it
  // keeps its capacity for the next flush.
  all_.clear();
  for (auto& list : lists_) {
    all_.insert(all_.end(), list.begin(), list.end());
    list.clear();
  }
  return append_pick_records(picks, all_);
}

}  // namespace corvanta
