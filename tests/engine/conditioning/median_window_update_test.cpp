#include "engine/conditioning/median_window_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "tests/engine/conditioning/previous_median.h"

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

// The rank list after every slide is the one the walking update leaves,
// entry for entry: the order of equal values decides which of two equal
// zeros (+0, -0) is the median. Windows of every length up to beyond three
// vectors and of the depth median's length, values from small alphabets
// with both zeros.
TEST(MedianWindowUpdate, SameRankListAsTheWalkingUpdate) {
  std::mt19937 gen(777);
  const float alphabet[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, -7.0f, 1e-40f, 3e38f};
  for (int32_t h : {0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 16, 20, 33, 200}) {
    const int32_t n = 2 * h + 1;
    for (const int kinds : {2, 4, 8}) {
      std::uniform_int_distribution<int> pick(0, kinds - 1);
      std::vector<float> A(size_t(n) + 1);
      for (int32_t i = 0; i < n; ++i) A[size_t(i)] = alphabet[pick(gen)];
      std::vector<int32_t> index(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) index[size_t(i)] = i + 1;
      std::stable_sort(index.begin(), index.end(),
                       [&](int32_t a, int32_t b) { return A[size_t(a - 1)] > A[size_t(b - 1)]; });
      std::vector<float> ref_A(A);
      std::vector<int32_t> ref_index(index);
      for (int step = 0; step < 300; ++step) {
        const float previous = A[size_t(index[size_t(h)] - 1)];
        const float entering = alphabet[pick(gen)];
        MEDIAN_WINDOW_UPDATE(n, A, index, previous, h + 1, entering);
        testing::previous::MEDIAN_WINDOW_UPDATE(n, ref_A, ref_index, previous, h + 1, entering);
        ASSERT_EQ(index, ref_index) << "h=" << h << " step " << step;
        ASSERT_EQ(std::memcmp(A.data(), ref_A.data(), sizeof(float) * A.size()), 0)
            << "h=" << h << " step " << step;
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
