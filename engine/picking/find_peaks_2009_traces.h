#pragma once
// The costly step of the sinusoid search: each candidate of a width that
// passed the cheap tests is tested along the whole trace of the trial
// sinusoid on the conditioned image, and written when it passes.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/modules/engine_state.h"
#include "engine/picking/find_peaks_2009_rows.h"
#include "engine/picking/find_peaks_2009_widths.h"
#include "engine/picking/search_support.h"
#include "engine/picking/sine_trace_pixels.h"
#include "engine/picking/trace_stats.h"

namespace corvanta {

// The trial sinusoid's trace as offsets from a candidate's column and row,
// in list order, built once per trial angle.
struct TraceOffsets {
  // From the first NPIX pixels, drawn around centre row JC. Throws
  // std::bad_alloc.
  TraceOffsets(std::span<const TracePixel> pixels, int32_t NPIX, int32_t JC, int32_t LX);

  std::vector<int32_t> col;  // 0..LX-1
  std::vector<int32_t> row;
  int32_t npix = 0;
  int32_t min_row = 0, max_row = 0;  // 0 for no point
  // Where each trace point of a candidate group lies in the trace point
  // values (TraceRows), from the group's row: row offset times the row
  // stride plus the column of lane 0, for each group of eight columns.
  std::vector<std::vector<int64_t>> of_block;

  // The rows a trace spans.
  int32_t band() const { return max_row - min_row + 1; }
};

// The trace tests of one trial angle, width after width: the image's
// window sums are carried on from each width to the next, and each thread
// keeps its rows of trace point values from one bunch and width to the next.
class TraceTests {
 public:
  // For trial angle CA and its trace, on the conditioned image of NBDATA
  // rows of NBCOL values. Throws std::bad_alloc.
  TraceTests(EngineState& S, std::span<const TracePixel> pixels, int32_t NPIX, float CA,
             int32_t PKPIK, float AMPMIN, float DCT, float THICK, int32_t NBDATA, int32_t NBCOL,
             std::span<const float> SrcImage);

  // Tests every candidate of width `step` and adds those that pass to
  // `found`, by column. Throws std::bad_alloc.
  void run(const WidthStep& step, const CandidateRows& placed, ColumnRecords& found);

 private:
  std::span<const WindowSums::Run> window_rows_needed(const CandidateRows& placed, int32_t W);

  const int32_t LX_;
  const int32_t NBDATA_, NBCOL_;
  const std::span<const float> SrcImage_;
  const float CA_;
  const int32_t PKPIK_;
  const float AMPMIN_, DCT_, THICK_;
  const TraceOffsets trace_;
  WindowSums sums_;
  std::vector<WindowSums::Run> needed_;  // top rows whose window sums are asked for
  std::vector<TraceRowsStore> row_stores_;  // each thread's, by its number
};

}  // namespace corvanta
