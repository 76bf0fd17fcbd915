#pragma once
// The candidates of one width of the sinusoid search, placed row by row (each
// row's in column order), so that the trace point values of the rows a trace
// spans are worked out as the rows go by and stay in cache while they are
// used.

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/picking/find_peaks_2009_width_groups.h"

namespace corvanta {

// A candidate in its row: its column and window contrast.
struct PlacedCandidate {
  int32_t N;
  float contrast;
};

class CandidateRows {
 public:
  // The candidates of columns IS..LAST, all in rows r1..r2. Throws
  // std::bad_alloc.
  CandidateRows(const ColumnCandidates& candidates, int32_t IS, int32_t LAST, int32_t r1,
                int32_t r2);

  const int32_t r1, r2;

  // The candidates of row K, in column order.
  const PlacedCandidate* begin(int32_t K) const {
    return by_row_.data() + row_start_[size_t(K - r1)];
  }
  const PlacedCandidate* end(int32_t K) const {
    return by_row_.data() + row_start_[size_t(K - r1 + 1)];
  }
  // Where the candidates of each row r1..r2 start, and then their count.
  std::span<const int32_t> row_start() const { return row_start_; }

  // f(K) for each row K holding candidates, from the top.
  template <class F>
  void for_each_held_row(F f) const {
    for (size_t word = 0; word < held_.size(); ++word)
      for (uint64_t bits = held_[word]; bits != 0; bits &= bits - 1)
        f(r1 + static_cast<int32_t>(word * 64) + std::countr_zero(bits));
  }

 private:
  std::vector<int32_t> row_start_;
  // Rows holding candidates, a bit each: few rows hold any, and a walk
  // over every row would mispredict its test at each that does.
  std::vector<uint64_t> held_;
  std::vector<PlacedCandidate> by_row_;
};

}  // namespace corvanta
