#pragma once
// What the driver hands to the engine for one run: the pick capacity of a
// picking run and the run record filled from the run's values.

#include <cstdint>
#include <optional>

#include "driver/run_parameters.h"
#include "driver/scan_file.h"
#include "engine/modules/scan_run_params.h"

namespace corvanta {

// The classic capacity formula: X = (last - first) x F_DEN events over the
// window, X - 1 + 2^k rows with k = log2(X) rounded up from a half, all in
// single precision (2^k counts as 0 outside k = 0..31).
int64_t NPICKMAX_formula(float first_depth, float last_depth, float F_DEN);

// Rows of event results a picking run needs: at least one per depth window
// of the engine's ranking (the most events it can accept) and at least the
// classic formula, doubled for breakouts, whose events come in twins. Nothing
// when F_DEN is not a positive number, the window's length is not a finite
// number or the count does not fit a run.
std::optional<int32_t> pick_capacity(float first_depth, float last_depth, float F_DEN,
                                     bool breakout);

// The fewest records a depth window needs. The engine's working grid puts
// depth tails above and below the data rows: twice the smaller of half the
// filler rows and a quarter of the window's records less one (rounded
// down), and the run fails unless the tails fill the filler rows exactly.
// So the window needs 4 x (filler rows / 2) + 1 records: 401.
int32_t least_window_rows();

// Fills the record for one run: image extents, window, run code and the
// picking values. Fields that only picking runs set keep what they held
// before in filtering runs, as the engine does not read them there.
void fill_run_record(ScanRunParams& record, const RunParameters& p, const ScanLayout& layout,
                     const ScanWindow& window, int32_t dest_rows, int32_t dest_cols);

}  // namespace corvanta
