#pragma once
// The window widths of the sinusoid search and, for each width searched, the
// rows its window sums are widened by and the rows that can hold candidates.

#include <cstdint>
#include <vector>

namespace corvanta {

// Odd window widths from 1 up to the first that reaches NAPP. The list stops
// early at the first width too tall for the data rows JSS..JFF to hold a
// candidate row, since no later width could hold one either.
std::vector<int32_t> window_widths(int32_t NAPP, int32_t JSS, int32_t JFF);

// The least float d with d / W (in float) not below AMPMIN. The float
// quotient never falls as d rises, so for every d, NaN included,
// d < contrast_threshold(AMPMIN, W) exactly when d / W < AMPMIN: the
// contrast test without a division.
float contrast_threshold(float AMPMIN, int32_t W);

// One width of the search: the rows its sums are widened by, the rows
// summed before it, and the candidate rows r1..r2.
struct WidthStep {
  int32_t W, J, a;
  int32_t r1, r2;
  float least;  // contrast_threshold(AMPMIN, W)
};

// The widths of `widths` that are searched, each widened from the one
// before: a width below MINW is passed over (the next one widens by both),
// and none from the first that leaves no candidate row on.
std::vector<WidthStep> width_steps(const std::vector<int32_t>& widths, float MINW, float AMPMIN,
                                   int32_t JSS, int32_t JFF);

}  // namespace corvanta
