#pragma once
// Class ranking of the accepted events: the rows of the picks list that fall
// within a class's limits, strongest first, each with its Index code, become
// rows of DestImage. Classes follow each other in DestImage in class order.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/modules/engine_state.h"
#include "engine/picking/event_pick.h"

namespace corvanta {

// Events of one class, in picks-list order. Breakout events carry the length
// in `sdev`, the opening in `cont`, and 0 as aperture and roughness.
struct ClassArrays {
  std::vector<float> depth, azimuth, dip, amp, sdev, cont, aperture_mm, rough;
  size_t size() const { return depth.size(); }
};

// Codes by percentage: rows 1..m1 of the ranked class get KCLASS(L,1), rows
// m1+1..m2 KCLASS(L,2) and rows m2+1..n KCLASS(L,3), m1 and m2 being the
// class's STRONG_CO and INTERM_CO percent of n (rounded, at most n). Row i
// (1-based) goes to DestImage row first_row + i, event index(i) of `a`; rows
// beyond max_rows are not written.
void RANK_CLASSES(int32_t L, int32_t n, std::span<const int32_t> index, const ClassTables& classes,
                  std::span<float> DestImage, int32_t NDESTCOL, int32_t first_row,
                  int32_t max_rows, const ClassArrays& a);

// Ranks every class from the event rows of the picks list (8 values each for
// sinusoids, 6 for breakouts) into DestImage rows 1..`rows`, at most
// max_rows of them. `unclassed` counts events that fall within no class.
// Raises 14 (sort), 11 (arrays), 45 (more ranked rows than max_rows) and 46
// (a row that does not read back).
void rank_event_classes(EngineState& S, std::span<const std::string> list_rows, bool breakout,
                        int32_t nClass, const ClassTables& classes, float THICK,
                        std::span<float> DestImage, int32_t NDESTCOL, int32_t max_rows,
                        int32_t& rows, int32_t& unclassed, int32_t& IERR);

}  // namespace corvanta
