#pragma once
// Running medians over a window of values that slides one place at a time.

#include <cstdint>
#include <span>

namespace corvanta {

// Slides a full window of N values by one place: the oldest value A(1)
// leaves, NEW enters as A(N), and INDEX again orders the window by
// descending value. A holds N+1 values (the last is working space); PREV is
// the window's median before the step, found at rank MRANK, which the
// update reads nowhere: it counts the ranks, which needs no bound.
void MEDIAN_WINDOW_UPDATE(int32_t N, std::span<float> A, std::span<int32_t> INDEX, float PREV,
                          int32_t MRANK, float NEW);

// Median of the C values of A ordered by INDEX (1-based positions, largest
// first): the middle rank for odd C, the mean of the two middle ranks for
// even C. C must be at least 1.
inline float ranked_median(int32_t C, std::span<const float> A, std::span<const int32_t> INDEX) {
  auto rank = [&](int32_t k) { return A[size_t(INDEX[size_t(k - 1)] - 1)]; };
  if (C % 2 == 1) return rank(C / 2 + 1);
  return (rank(C / 2) + rank(C / 2 + 1)) / 2.0f;
}

}  // namespace corvanta
