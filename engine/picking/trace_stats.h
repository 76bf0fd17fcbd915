#pragma once
// Trace statistics of sinusoid candidates, eight neighbouring columns of one
// row at a time: each candidate adds up the values of its trace's points
// (TraceRows), in trace order, as one lane of eight.

#include <cstdint>
#include <span>

#include "engine/picking/trace_points.h"

namespace corvanta {

// Statistics of a trace, per lane.
struct LaneStats {
  int32_t n = 0;  // usable points, the same for every lane
  int32_t weak[8] = {};
  float sum_x[8] = {};
  float sum_x2[8] = {};
  float R[8] = {};  // roughness total, when asked for
};

// The trace sums of the candidates (N0 + t, K), t = 0..7 (N0 - 1 a multiple
// of eight; lanes past column LX stand for no column): the trace's points in
// list order, column offset col_off (0..LX-1) and row offset row_off, the
// rows held in `rows`; with `rough` also the weighted profile changes
// between successive usable points and from the last back to the first
// (weights c, W of them).
void TRACE_STATS(const TraceRows& rows, int32_t N0, int32_t K, int32_t LX,
                 std::span<const int32_t> col_off, std::span<const int32_t> row_off,
                 int32_t NBCOL, std::span<const float> SrcImage, bool rough,
                 std::span<const float> weights, LaneStats& out);

// The same sums (no roughness) for up to four groups of eight candidates
// side by side, each group's trace wholly usable: group g's point i lies at
// rows.X()[base[g] + offset[g][i]] (row times stride plus column), i in list
// order, npix points. Every lane's sums go in list order.
void trace_sums(const TraceRows& rows, int32_t groups, const int64_t* base,
                const int64_t* const* offset, int32_t npix, LaneStats* out);

}  // namespace corvanta
