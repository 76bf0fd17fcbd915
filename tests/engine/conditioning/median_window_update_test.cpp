#include "engine/conditioning/median_window_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace corvanta {
namespace {

// After every slide the values by rank must be those of a fresh descending
// sort of the window; ties from a small alphabet test the equal-value moves.
TEST(MedianWindowUpdate, EverySlideOrdersTheWindowLikeAFreshSort) {
  std::mt19937 gen(12345);
  for (int32_t h = 0; h <= 12; ++h) {
    const int32_t n = 2 * h + 1;
    for (const int alphabet : {3, 10, 1000}) {
      std::uniform_int_distribution<int> pick(0, alphabet - 1);
      std::vector<float> A(size_t(n) + 1);
      for (int32_t i = 0; i < n; ++i) A[size_t(i)] = float(pick(gen));
      std::vector<int32_t> index(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) index[size_t(i)] = i + 1;
      std::stable_sort(index.begin(), index.end(),
                       [&](int32_t a, int32_t b) { return A[size_t(a - 1)] > A[size_t(b - 1)]; });
      for (int step = 0; step < 400; ++step) {
        const float previous = A[size_t(index[size_t(h)] - 1)];
        const float entering = float(pick(gen));
        MEDIAN_WINDOW_UPDATE(n, A, index, previous, h + 1, entering);

        std::vector<float> expected(A.begin(), A.begin() + n);
        std::sort(expected.begin(), expected.end(), std::greater<>());
        std::vector<float> by_rank;
        for (const int32_t i : index) by_rank.push_back(A[size_t(i - 1)]);
        ASSERT_EQ(by_rank, expected) << "h=" << h << " step " << step;
        ASSERT_EQ(A[size_t(n - 1)], entering);
        std::vector<int32_t> positions(index);
        std::sort(positions.begin(), positions.end());
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(positions[size_t(i)], i + 1);
      }
    }
  }
}

TEST(MedianWindowUpdate, MedianOfOddAndEvenCounts) {
  const std::vector<float> A = {4, 9, 1, 7};
  EXPECT_EQ(ranked_median(3, A, std::vector<int32_t>{2, 1, 3}), 4.0f);
  EXPECT_EQ(ranked_median(4, A, std::vector<int32_t>{2, 4, 1, 3}), 5.5f);  // (7 + 4) / 2
  EXPECT_EQ(ranked_median(1, A, std::vector<int32_t>{3}), 1.0f);
}

}  // namespace
}  // namespace corvanta
