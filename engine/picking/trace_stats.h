#pragma once
// Trace statistics of sinusoid candidates, eight neighbouring columns of one
// row at a time. What a trace point contributes (the mean X of its two side
// contrasts, and whether it is weak) depends only on its grid position and
// the window width, so it is worked out once per position and width
// (TracePoints) and each candidate only adds up its trace's values, in trace
// order, as one lane of eight.

#include <cstdint>
#include <span>
#include <vector>

namespace corvanta {

// X and the weak mark of every usable trace point position for width W:
// rows first_row..last_row (those whose three windows lie within rows
// 1..NBDATA), columns 0..LX-1 and then the first eight again, so that eight
// neighbouring columns from any column are side by side.
struct TracePoints {
  int32_t W = 0;
  int32_t first_row = 1;
  int32_t last_row = 0;
  int32_t stride = 0;  // LX + 8
  std::vector<float> X;
  std::vector<int32_t> weak;  // 1 weak, 0 not
};

// `sums` holds the image's window sums over W rows from every top row
// (extend_window_sums). Rows are filled in parallel. Throws std::bad_alloc.
void trace_points(std::span<const float> sums, int32_t LX, int32_t NBDATA, int32_t W,
                  int32_t PKPIK, float AMPMIN, TracePoints& out);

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
// list order, column offset col_off (0..LX-1) and row offset row_off; with
// `rough` also the weighted profile changes between successive usable
// points and from the last back to the first (weights c, W of them).
void TRACE_STATS(const TracePoints& points, int32_t N0, int32_t K, int32_t LX,
                 std::span<const int32_t> col_off, std::span<const int32_t> row_off,
                 int32_t NBCOL, std::span<const float> SrcImage, bool rough,
                 std::span<const float> weights, LaneStats& out);

// The same sums (no roughness) for up to four groups of eight candidates
// side by side, each group's trace wholly usable: group g's point i lies at
// points.X[base[g] + offset[g][i]] (row times stride plus column), i in
// list order, npix points. Every lane's sums go in list order.
void trace_sums(const TracePoints& points, int32_t groups, const int64_t* base,
                const int32_t* const* offset, int32_t npix, LaneStats* out);

}  // namespace corvanta
