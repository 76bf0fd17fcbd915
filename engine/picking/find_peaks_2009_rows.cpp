/*
 * Sorts the candidates of columns IS..LAST by row in two passes: the first counts each row's
 * candidates and marks the row as held, a running sum turns the counts into start positions, and
 * the second writes each candidate into its row in column order.
 */
#include "engine/picking/find_peaks_2009_rows.h"

namespace corvanta {

CandidateRows::CandidateRows(const ColumnCandidates& candidates, int32_t IS, int32_t LAST,
                             int32_t r1, int32_t r2)
    : r1(r1), r2(r2), row_start_(size_t(r2 - r1 + 2), 0), held_(size_t(r2 - r1) / 64 + 1, 0) {
  for (int32_t N = IS; N <= LAST; ++N)
    for (const Candidate& c : candidates[size_t(N - 1)]) {
      // Each count goes one slot ahead of its row, so after the running sum, entry K - r1 holds
      // row K's start and the last entry holds the total.
      ++row_start_[size_t(c.K - r1 + 1)];
      held_[size_t(c.K - r1) / 64] |= uint64_t{1} << ((c.K - r1) % 64);
    }
  for (size_t k = 1; k < row_start_.size(); ++k) row_start_[k] += row_start_[k - 1];
  by_row_.resize(size_t(row_start_.back()));
  std::vector<int32_t> fill(row_start_.begin(), row_start_.end() - 1);
  for (int32_t N = IS; N <= LAST; ++N)
    for (const Candidate& c : candidates[size_t(N - 1)])
      by_row_[size_t(fill[size_t(c.K - r1)]++)] = {N, c.contrast};
}

}  // namespace corvanta
