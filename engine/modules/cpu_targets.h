#pragma once
// Built by GCC for x86-64, the hot loops are built twice, for AVX2 and for
// plain x86-64, and the version the processor can run is chosen when the
// library loads. Both do the same IEEE operations in the same order, so
// they give the same bits. Configured with CORVANTA_DEFAULT_TARGET_ONLY, the
// engine holds only the plain version, so that a machine with AVX2 can test
// it too.
// Other processors, and clang, build the loops once, for the processor the
// compiler targets: the lanes are plain vector arithmetic, lane by lane that
// of a float, so the bits are those of every other build. Clang 14 refuses
// the clones: their vector helpers, though always inlined, count as calls
// across targets.
// A function built so must let no exception out: wherever the attribute is
// seen, GCC takes a call to it for one that cannot throw, and an exception
// passing there ends the program.
//
// The kernels built so, each beside its caller:
//   engine/conditioning/
//     fht_eight_lines.cpp       fht_eight_lines: eight lines side by side
//     fht_four_lines.cpp        fht_four_lines: four complex lines side by side
//     fht_wide_line.cpp         fht_wide_line: one line of MODE -3, -1 or 1
//     fht_pair_line.cpp         fht_pair_line: one line of MODE -2 or 2
//     fht_hartley_lanes.cpp     fht_hartley_lanes: the core of eight lanes
//     median_window_update.cpp  MEDIAN_WINDOW_UPDATE
//     spline.cpp                spline_fit_lanes, spline_eval_lanes
//     resample_rows.cpp         store_rows
//   engine/picking/
//     decon.cpp                 bunches_in_lanes
//     find_peaks_2009_columns.cpp  widen_column, column_contrasts, column_candidates
//     trace_points.cpp          trace_points_row, add_rows
//     trace_stats.cpp           TRACE_STATS, trace_sums
// Each is three functions of the built library: its plain x86-64 form, its
// AVX2 form and the resolver that chooses one when the library loads.
//   nm -C build/engine/libcorvanta17.so | grep 'fht_eight_lines('
// lists them as "[clone .default]", "[clone .avx2]" and "[clone .resolver]";
// objdump -d -C shows each one's code under the same names. The engine of
// build-default (CORVANTA_DEFAULT_TARGET_ONLY) holds the plain form alone,
// under the function's own name; the test command runs the tests of the
// kernels' bits on it too (DEFAULT_TARGET_TESTS of build.sh).

#if defined(__x86_64__) && !defined(__clang__) && !defined(CORVANTA_DEFAULT_TARGET_ONLY)
#define CORVANTA_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CORVANTA_CLONES
#endif
