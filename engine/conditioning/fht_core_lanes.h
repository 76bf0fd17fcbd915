#pragma once
// The fast Hartley transform eight values to an operation, with the very
// operations of the one-value-at-a-time transform on every value, so every
// result keeps its bits. One form to a file:
// - fht_eight_lines.cpp: eight lines side by side, lane j of every vector
//   from line j;
// - fht_four_lines.cpp: four complex lines side by side, the real and
//   imaginary part of each in neighbouring lanes (the two parts are the two
//   lines of MODE -2 and 2);
// - fht_wide_line.cpp: one line of a one-pass MODE as eight interleaved
//   sub-lines for all stages but the last three (the stages below the last
//   three never mix the eighths of a bit-reversed line), then eight
//   neighbouring rotations of a stage at once;
// - fht_pair_line.cpp: one complex line of MODE -2 or 2 as its pairs (WR,
//   WI), four values to a vector as the line holds them, its quarters side
//   by side for all stages but the last two, then four neighbouring
//   rotations of a stage at once;
// - fht_hartley_lanes.cpp: the unscaled core alone of eight real lines
//   already side by side.
// They share the stages on lanes (fht_lane_stages.h) and the loading and
// unloading rules (fht_lane_values.h). Built by GCC for x86-64: for AVX2
// and for plain x86-64, chosen when the library loads
// (engine/modules/cpu_targets.h).

#include <complex>
#include <cstdint>

#include "engine/conditioning/fht_core.h"

namespace corvanta {

// Shortest lines of the forms, all of which need the per-stage tables:
// eight lines and the core of eight lanes from kEightLinesMinLength, four
// lines and one line alone from kWideLineMinLength. Eight longer lines than
// kEightLinesMaxLength together outgrow the second-level cache, and go
// faster one at a time.
inline constexpr int32_t kEightLinesMinLength = 16;
inline constexpr int32_t kEightLinesMaxLength = 8192;
inline constexpr int32_t kWideLineMinLength = 64;

// Lines of length N that a parallel loop gives each of its tasks, of at most
// `most`: longer lines than kEightLinesMaxLength go one at a time whatever
// the task holds, so each then is a task of its own and the threads share
// them evenly.
inline int32_t lines_per_task(int32_t N, int32_t most) {
  return N <= kEightLinesMaxLength ? most : 1;
}

// A null `work` in the kernels below takes the work from the heap for the
// call alone; long lines throw std::bad_alloc when it cannot be had.

// MODE -3..-1, 1 or 2 on lines[0..7], each N values.
void fht_eight_lines(const FhtTableView& tables, int32_t N, std::complex<float>* const* lines,
                     int32_t MODE, FhtLineWork* work = nullptr);

// MODE -2 or 2 on lines[0..3], each N >= 64 values.
void fht_four_lines(const FhtTableView& tables, int32_t N, std::complex<float>* const* lines,
                    int32_t MODE, FhtLineWork* work = nullptr);

// The unscaled Hartley transform alone of eight real lines of N >= 16
// values held side by side: value i of line j at in[8 i + j], the result
// likewise in out (not in).
void fht_hartley_lanes(const FhtTableView& tables, int32_t N, const float* in, float* out,
                       FhtLineWork* work = nullptr);

// MODE -3, -1 or 1 on one line of N >= 64 values.
void fht_wide_line(const FhtTableView& tables, int32_t N, std::complex<float>* line, int32_t MODE,
                   FhtLineWork* work = nullptr);

// MODE -2 or 2 on one line of N >= 64 values.
void fht_pair_line(const FhtTableView& tables, int32_t N, std::complex<float>* line, int32_t MODE,
                   FhtLineWork* work = nullptr);

}  // namespace corvanta
