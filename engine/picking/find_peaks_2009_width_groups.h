#pragma once
// The cheap tests of the sinusoid search over every column, a group of
// neighbouring widths per pass over the columns, the window sums widened as
// it goes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/modules/engine_state.h"
#include "engine/picking/find_peaks_2009_columns.h"
#include "engine/picking/find_peaks_2009_widths.h"
#include "engine/picking/search_support.h"

namespace corvanta {

// One list of candidates per column, column c's at c - 1, rows in order.
using ColumnCandidates = std::vector<std::vector<Candidate>>;

// What the cheap tests of a group of neighbouring widths read and write.
struct WidthSearch {
  StoreView T, R;
  int32_t IS, LAST, LX, JSS, JFF;
  bool inclined;
  const int32_t* blanked;  // from row JSS
  std::span<const WidthStep> steps;
};

// The searches of the widths of one trial angle, one group of widths at a
// time, in the widths' order. TSTORE is turned into window sums on the way.
class WidthGroups {
 public:
  // Columns IS..LAST of the stores, rows JSS..JFF of S; `steps` must outlive
  // the object. Throws std::bad_alloc.
  WidthGroups(EngineState& S, int32_t LAST, bool inclined, std::span<const WidthStep> steps);
  WidthGroups(const WidthGroups&) = delete;
  WidthGroups& operator=(const WidthGroups&) = delete;

  // The candidates of width steps[step]. Asked for step after step, from
  // the first: a step that starts a group searches the whole group first.
  // Throws std::bad_alloc.
  const ColumnCandidates& candidates(size_t step);

 private:
  size_t widths_in_pass(size_t step) const;

  std::vector<int32_t> blanked_;
  WidthSearch search_;  // of every step
  std::vector<float, UninitialisedAllocator<float>>& lines_;  // every thread's contrast lines, kept
  std::vector<ColumnCandidates> group_candidates_;  // of each width of the group
  size_t group_first_ = 0;
  size_t group_end_ = 0;
  size_t most_candidates_;  // the most a width has given so far
  bool searched_ = false;
};

}  // namespace corvanta
