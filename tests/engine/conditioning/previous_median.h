#pragma once
// The window update as it stood before it counted ranks with vector
// compares: it walks the rank list one value at a time. Kept as the
// yardstick for the order it leaves, equal values and zeros of either sign
// included, which decides the sign of a zero median.
// Frozen from MEDIAN_WINDOW_UPDATE of
// engine/conditioning/median_window_update.cpp at commit 0d45820, without
// its comments and in a namespace of its own. Never edited: should the
// update's order ever change on purpose, retire this copy with its test
// instead.

#include <algorithm>
#include <cstdint>
#include <span>

namespace corvanta::testing::previous {

inline void MEDIAN_WINDOW_UPDATE(int32_t N, std::span<float> A, std::span<int32_t> INDEX,
                                 float PREV, int32_t MRANK, float NEW) {
  auto a_at = [&](int32_t i) -> float& { return A[size_t(i - 1)]; };
  auto idx = [&](int32_t k) -> int32_t& { return INDEX[size_t(k - 1)]; };
  auto value_of_rank = [&](int32_t k) { return a_at(idx(k)); };
  const int32_t marker = N + 1;

  int32_t a = 1;
  while (idx(a) != 1) ++a;

  if (NEW < PREV) {
    int32_t c = N;
    while (c > std::max(MRANK - 1, 1) && !(value_of_rank(c) >= NEW)) --c;
    if (c == a) {
      idx(c) = marker;
    } else if (c < a) {
      for (int32_t k = a; k >= c + 2; --k) idx(k) = idx(k - 1);
      idx(c + 1) = marker;
    } else {
      for (int32_t k = a; k <= c - 1; ++k) idx(k) = idx(k + 1);
      idx(c) = marker;
    }
  } else {
    int32_t c = 1;
    while (c < MRANK && !(value_of_rank(c) <= NEW)) ++c;
    if (c == a) {
      idx(c) = marker;
    } else if (c < a) {
      for (int32_t k = a; k >= c + 1; --k) idx(k) = idx(k - 1);
      idx(c) = marker;
    } else {
      for (int32_t k = a; k <= c - 2; ++k) idx(k) = idx(k + 1);
      idx(c - 1) = marker;
    }
  }

  a_at(N + 1) = NEW;
  for (int32_t i = 1; i <= N; ++i) {
    a_at(i) = a_at(i + 1);
    idx(i) -= 1;
  }
}

}  // namespace corvanta::testing::previous
