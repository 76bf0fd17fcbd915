#pragma once
// The candidates of the picks file as event ranking holds them: bucketed by
// row, so that the candidates of a depth window are one run of slots and no
// sort is needed. Slots 1..NPICK lie in row order and, within a row, in file
// order; slot 0 is unused.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/picking/picks_file.h"

namespace corvanta {

// The cost of a candidate that may not be offered again.
inline constexpr float kConsumedCost = 1000000.0f;

struct CandidateSlots {
  std::vector<float> amp, wamp, cost, apix, sdev, cont, rough, width;
  std::vector<int32_t> col, row;
  // row_start(j) for j = JSS-1..JFF+1; after placement row_start(j) is the
  // first slot of row j+1, and row_start(JSS-1) is slot 1.
  std::vector<int32_t> starts;
  int32_t JSS = 0;
  int32_t& row_start(int64_t j) { return starts[size_t(j - (JSS - 1))]; }

  // Taken or rejected: never selected again.
  void consume(size_t s) {
    wamp[s] = 0.0f;
    cost[s] = kConsumedCost;
  }
};

// The candidates of one depth window: slots s0..e-1, of which `tries` may
// be confirmed in turn.
struct RankWindow {
  int64_t s0, e, tries;
};

// Buckets the records by row and fills each slot's values: the counting
// and placement passes of the ranking. Throws std::bad_alloc when memory
// runs short.
void place_candidates(CandidateSlots& p, std::span<const PickRecord> records, const PicksGrid& g,
                      bool sinusoid, float BDIAM, int32_t NBX);

// The slot of the first least cost below kConsumedCost among `cost`, whose
// first value is slot `first`; 0 when every candidate is consumed. Both the
// ranking and its look-ahead select with it, so that they agree.
inline size_t cheapest(std::span<const float> cost, size_t first) {
  size_t s = 0;
  float least = kConsumedCost;
  for (size_t k = 0; k < cost.size(); ++k)
    if (cost[k] < least) least = cost[k], s = first + k;
  return s;
}

// The slot of the first greatest working amplitude above 0 among `wamp`,
// whose first value is slot `first`; 0 when there is none.
inline size_t strongest(std::span<const float> wamp, size_t first) {
  size_t s = 0;
  float greatest = 0.0f;
  for (size_t k = 0; k < wamp.size(); ++k)
    if (wamp[k] > greatest) greatest = wamp[k], s = first + k;
  return s;
}

}  // namespace corvanta
