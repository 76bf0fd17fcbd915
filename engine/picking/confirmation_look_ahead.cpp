/*
 * known_rejection binary-searches the slot-sorted foreseen list and accepts a rejection only when
 * no erased row range overlaps the rows it read; merge builds that sorted list from the per-window
 * lists.
 */
#include "engine/picking/confirmation_look_ahead.h"

#include <algorithm>

namespace corvanta {

bool ConfirmationLookAhead::known_rejection(size_t s) const {
  const auto ahead = std::lower_bound(foreseen_.begin(), foreseen_.end(), s,
                                      [](const Foreseen& f, size_t slot) { return f.slot < slot; });
  return ahead != foreseen_.end() && ahead->slot == s && !ahead->confirmed &&
         std::none_of(erased_.begin(), erased_.end(), [&](const std::pair<int64_t, int64_t>& r) {
           // Closed ranges: [10,20] and [20,30] overlap, since both hold row 20.
           return r.first <= ahead->last_row && ahead->first_row <= r.second;
         });
}

void ConfirmationLookAhead::merge(const std::vector<std::vector<Foreseen>>& found) {
  std::vector<Foreseen> all;
  try {
    for (const std::vector<Foreseen>& list : found) all.insert(all.end(), list.begin(), list.end());
  } catch (const std::bad_alloc&) {
    // On allocation failure foreseen_ is left unchanged.
    return;
  }
  // Neighbouring windows share a row, so a slot may come twice, alike.
  std::sort(all.begin(), all.end(),
            [](const Foreseen& a, const Foreseen& b) { return a.slot < b.slot; });
  // unique keeps the first entry of each slot.
  all.erase(std::unique(all.begin(), all.end(),
                        [](const Foreseen& a, const Foreseen& b) { return a.slot == b.slot; }),
            all.end());
  foreseen_ = std::move(all);
}

}  // namespace corvanta
