#include "engine/conditioning/isort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace corvanta {
namespace {

std::vector<int32_t> sorted_index(const std::vector<float>& a) {
  RunListing none;
  std::vector<int32_t> index(a.size(), 0);
  int32_t ierr = 0;
  ISORT(static_cast<int32_t>(a.size()), a, index, ierr, none);
  EXPECT_EQ(ierr, 0);
  return index;
}

TEST(Isort, LargestFirstAndEqualValuesKeepTheirOrder) {
  EXPECT_EQ(sorted_index({3, 5, 5, 1}), (std::vector<int32_t>{2, 3, 1, 4}));
  EXPECT_EQ(sorted_index({7}), (std::vector<int32_t>{1}));
  EXPECT_TRUE(sorted_index({}).empty());
  EXPECT_EQ(sorted_index({-1, -1, 2, -1, 2}), (std::vector<int32_t>{3, 5, 1, 2, 4}));
}

TEST(Isort, UnorderableValuesFollowTheExchangePasses) {
  // Nothing compares greater than a NaN or is passed by one, so a NaN splits
  // the passes into independent stretches; they still finish.
  const float nan = std::nanf("");
  // Pass 1: 3>1 swaps, 5>2 swaps -> values 3,1,NaN,5,2. Pass 2 swaps nothing.
  EXPECT_EQ(sorted_index({1, 3, nan, 2, 5}), (std::vector<int32_t>{2, 1, 3, 5, 4}));
}

}  // namespace
}  // namespace corvanta
