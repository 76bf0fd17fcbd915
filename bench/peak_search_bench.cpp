// Speed of sinusoid picking on 10,000 data rows by 256 columns with 16 trial
// core angles and widths 1 to 11, with one thread and with all of them:
// - the picking run up to the end of the searches (scan preparation, then
//   template, response and search per trial) on an image of noise with a
//   planted sinusoid every 2 m; the searches' share is counted apart;
// - the searches alone on a smoothed noise response and a noise image, where
//   a few per cent of the cells reach the trace statistics.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/read_scan.h"
#include "engine/modules/engine_state.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/module_variables.h"
#include "engine/picking/decon.h"
#include "engine/picking/find_peaks_2009.h"
#include "engine/picking/picks_file.h"
#include "engine/picking/sine_trace_pixels.h"
#include "engine/picking/sinu_spect.h"
#include "tests/engine/picking/search_state.h"

namespace {

using namespace corvanta;

constexpr int32_t kLX = 256;
constexpr int32_t kRows = 10000;
constexpr int32_t kTail = 200;
// 10,000 data rows plus 200 filler rows above and below: 10,400 rows per column.
constexpr int32_t kNBDATA = kRows + 2 * kTail;
// Row step of the search-only bench; the whole-run bench uses 2.5 mm instead.
constexpr float kDY = 0.005f;
constexpr float kBDIAM = 0.2f;

// The response is stored column by column (index c * kNBDATA + r); the image is plain uniform
// noise in [-1, 1].
struct Grid {
  std::vector<float> response;  // RSTORE as the response stage leaves it
  std::vector<float> image;
  Grid() : response(size_t(kNBDATA) * kLX, 0.0f), image(size_t(kNBDATA) * kLX) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (float& v : image) v = u(gen);
    std::vector<float> noise(response.size());
    for (float& v : noise) v = u(gen);
    for (int32_t c = 0; c < kLX; ++c)
      for (int32_t r = kTail + 1; r < kTail + kRows - 1; ++r) {
        float s = 0.0f;
        for (int32_t dc = -1; dc <= 1; ++dc)
          for (int32_t dr = -1; dr <= 1; ++dr)
            s += noise[size_t((c + dc + kLX) % kLX) * kNBDATA + size_t(r + dr)];
        response[size_t(c) * kNBDATA + size_t(r)] = s / 9.0f;
      }
  }
};

void BM_sinusoid_search_16_trials(benchmark::State& state) {
  // Static, so it is built once and shared by the one-thread and all-thread runs.
  static const Grid grid;
  const int threads = state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0));
  omp_set_num_threads(threads);
  RunListing listing;  // not opened: listing lines are dropped
  EngineState S(listing);
  corvanta::testing::set_search_state(S, kLX, kTail + 1, kTail + kRows, kNBDATA, kDY);
  if (!allocate_module_array(MODULE_RSTORE_mp_RSTORE, grid.response.size()) ||
      !allocate_module_array(MODULE_TSTORE_mp_TSTORE, grid.response.size())) {
    state.SkipWithError("no memory for the stores");
    return;
  }
  // RSTORE is filled once; TSTORE is refilled from the same response before each trial, outside
  // the timing.
  std::copy(grid.response.begin(), grid.response.end(), MODULE_RSTORE_mp_RSTORE);
  std::FILE* picks = std::tmpfile();
  const PicksKind kind{{'#', 'S', 'I', 'N', 'U', 'S', 'O', 'I', 'D', '#'}, 2, 1.0f};
  const PicksGrid header{1, 1000.0f, 1050.0f, 0.0024543693f, kDY, S.JSS, S.JFF, kLX};
  std::vector<TracePixel> pixels;
  int64_t candidates = 0;
  for (auto _ : state) {
    state.PauseTiming();
    write_picks_header(picks, kind, header);
    state.ResumeTiming();
    // a = 5 to 20 gives 16 trials; CA = atan(0.1 / (a * 0.005)) in degrees, about 75.96 for a = 5
    // and exactly 45 for a = 20.
    for (int32_t a = 5; a < 21; ++a) {
      const float CA = float(std::atan(0.5 * kBDIAM / (a * kDY)) * 180.0 / M_PI);
      state.PauseTiming();  // the copy belongs to the response stage
      std::copy(grid.response.begin(), grid.response.end(), MODULE_TSTORE_mp_TSTORE);
      state.ResumeTiming();
      int32_t NPIX = 0, IERR = 0;
      // The pixels of one trial sinusoid are traced around the middle of the JSS to JFF range and
      // then searched for in the response.
      SINE_TRACE_PIXELS(S, 1, (S.JSS + S.JFF) / 2, CA, kBDIAM, kDY, kLX, kDY, kLX, NPIX, pixels);
      FIND_PEAKS_2009(S, picks, CA, 1, NPIX, pixels, 0.35f, 1.732f, kNBDATA, kLX, grid.image, 1.0f,
                      0.05f, 0.0f, IERR);
      if (IERR != 0) state.SkipWithError("search failed");
    }
    std::fflush(picks);
    // Worked out from the file's end position after each iteration; the counter reports the last
    // iteration's value.
    candidates = (std::ftell(picks) - 66) / 40;
  }
  state.counters["records"] = double(candidates);
  state.counters["threads"] = threads;
  std::fclose(picks);
  release_module_array(MODULE_RSTORE_mp_RSTORE);
  release_module_array(MODULE_TSTORE_mp_TSTORE);
}

// Noise of +-20 with a bright sinusoid of 100 every 2 m, half-heights 10 to
// 25 rows of 2.5 mm, between 200 filler rows above and below.
std::vector<float> planted_image() {
  // The image is row by row (index (r - 1) * kLX + c - 1), with -999 in the filler rows.
  const int32_t rows = kRows + 2 * kTail;
  std::vector<float> image(size_t(rows) * kLX, -999.0f);
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> u(-20.0f, 20.0f);
  // 1-based rows 201 to 10,200 get noise, so the filler rows keep -999.
  for (int32_t r = kTail + 1; r <= kTail + kRows; ++r)
    for (int32_t c = 1; c <= kLX; ++c) image[size_t(r - 1) * kLX + size_t(c - 1)] = u(gen);
  for (int32_t k = 0; k < 12; ++k) {
    // Centres run from row 600 (k = 0) to 9,400 (k = 11), 800 rows apart, which is 2 m at 2.5 mm;
    // half-heights are 10 + k, so 10 to 21, and each sinusoid starts 37 columns further on.
    const int32_t centre = kTail + 400 + 800 * k, a = 10 + k, start = 1 + 37 * k;
    for (int32_t p = 0; p < kLX; ++p) {
      const int32_t q = int32_t(std::lround(a * std::sin(2.0 * M_PI * p / kLX)));
      // q stays within ±a of the centre, inside the noise rows, and columns wrap with % kLX.
      image[size_t(centre + q - 1) * kLX + size_t((start - 1 + p) % kLX)] += 100.0f;
    }
  }
  return image;
}

// Frees the stores, the spectrum and the transform tables through a throwaway state, so each
// iteration's scan preparation starts with nothing allocated.
void release_run_arrays() {
  release_module_array(MODULE_RSTORE_mp_RSTORE);
  release_module_array(MODULE_TSTORE_mp_TSTORE);
  release_module_array(MODULE_SCANSPEC_mp_V_SPEC);
  RunListing none;
  EngineState S(none);
  release_fht_tables(S);
}

void BM_picking_to_end_of_searches(benchmark::State& state) {
  constexpr float kDY25 = 0.0025f;
  static const std::vector<float> source = planted_image();
  const int threads = state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0));
  // Kept so the thread count can be set back after the run.
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  std::vector<float> image;
  std::FILE* picks = std::tmpfile();
  std::vector<TracePixel> pixels;
  double search_seconds = 0.0;
  int64_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    image = source;
    release_run_arrays();
    // Reset so that no zones from a previous iteration carry over.
    MODULE_BLANKED_ZONES_mp_NBLANKED = 0;
    RunListing listing;  // not opened: listing lines are dropped
    EngineState S(listing);
    S.ZTOP = 1000.0f;
    S.ZBOT = 1000.0f + float(kRows - 1) * kDY25;
    S.DY = kDY25;
    S.NTAILY = kTail / 2;
    state.ResumeTiming();

    int32_t NTOTX = 0, NTOTY = 0, NCOL = kLX, NBX = 0, IERR = 0;
    float VMIN = 0.0f, WIN_B = 1.0f;
    READ_SCAN(S, kBDIAM, NTOTX, NTOTY, 1, NCOL, 1, NBX, VMIN, 0, 0, 1.0f, 2, WIN_B, 360.0f,
              kNBDATA, kLX, image, kRows, -999.0f, IERR);
    const int32_t LY = MODULE_PARAMETERS_mp_LY;
    // Stores are sized at the largest of these row counts by min(IF + 1, LX) columns.
    const int32_t rows =
        std::max({std::min(S.JFF + 1, LY), MODULE_PARAMETERS_mp_NY, MODULE_PARAMETERS_mp_LY21});
    const size_t store = size_t(rows) * size_t(std::min(S.IF + 1, MODULE_PARAMETERS_mp_LX));
    if (IERR != 0 || !allocate_module_array(MODULE_RSTORE_mp_RSTORE, store) ||
        !allocate_module_array(MODULE_TSTORE_mp_TSTORE, store)) {
      state.SkipWithError("scan preparation failed");
      // The break leaves the loop; the arrays are still released after it.
      break;
    }
    S.T_SPEC.assign(size_t(LY) * size_t(MODULE_PARAMETERS_mp_LX21), 0.0f);
    write_picks_header(picks, PicksKind{{'#', 'S', 'I', 'N', 'U', 'S', 'O', 'I', 'D', '#'}, 2, 1.0f},
                       PicksGrid{1, S.ZTOP, S.ZBOT, S.DX, S.DY, S.JSS, S.JFF, NCOL});
    // a = 10 to 25 gives 16 trials at 2.5 mm rows: CA is about 75.96 degrees for a = 10 and about
    // 57.99 for a = 25.
    for (int32_t a = 10; a < 26; ++a) {
      const float CA = float(std::atan(0.5 * kBDIAM / (a * kDY25)) * 180.0 / M_PI);
      float MINW = 0.0f;
      // MINW is handed on from this call to the search below.
      SINU_SPECT(S, kBDIAM, NTOTY, CA, 1, NBX, 16, MINW, IERR);
      DECON(S, CA, 1, 1, IERR);
      // Only pixel tracing and searching go into search_seconds, added up over all iterations.
      const auto t0 = std::chrono::steady_clock::now();
      int32_t NPIX = 0;
      SINE_TRACE_PIXELS(S, 1, (S.JSS + S.JFF) / 2, CA, kBDIAM, S.DY, MODULE_PARAMETERS_mp_LX, S.DY,
                        NCOL, NPIX, pixels);
      FIND_PEAKS_2009(S, picks, CA, 1, NPIX, pixels, 25.0f, 1.732f, kNBDATA, kLX, image, MINW,
                      0.025f, 0.0f, IERR);
      search_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (IERR != 0) state.SkipWithError("trial failed");
    }
    std::fflush(picks);
    records = (std::ftell(picks) - 66) / 40;
  }
  release_run_arrays();
  std::fclose(picks);
  omp_set_num_threads(before);
  state.counters["records"] = double(records);
  // kAvgIterations divides the total by the number of iterations, so the counter is the search
  // milliseconds per iteration.
  state.counters["search_ms"] = benchmark::Counter(1000.0 * search_seconds,
                                                   benchmark::Counter::kAvgIterations);
  state.counters["threads"] = threads;
}

// Arg(1) runs one thread and Arg(0) all processors, as read in threads.
BENCHMARK(BM_picking_to_end_of_searches)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_sinusoid_search_16_trials)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
