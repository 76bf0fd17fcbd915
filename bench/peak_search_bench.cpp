// Speed of the sinusoid peak search: 16 trial core angles on 10,000 data
// rows by 256 columns, widths 1 to 11, with one thread and with all of them.
// The response is a smoothed noise field, the image plain noise, so that a
// few per cent of the cells reach the trace statistics.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/modules/engine_state.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/module_variables.h"
#include "engine/picking/find_peaks_2009.h"
#include "engine/picking/picks_file.h"
#include "engine/picking/sine_trace_pixels.h"

namespace {

using namespace corvanta;

constexpr int32_t kLX = 256;
constexpr int32_t kRows = 10000;
constexpr int32_t kTail = 200;
constexpr int32_t kNBDATA = kRows + 2 * kTail;
constexpr float kDY = 0.005f;
constexpr float kBDIAM = 0.2f;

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
  static const Grid grid;
  const int threads = state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0));
  omp_set_num_threads(threads);
  RunListing listing;  // not opened: listing lines are dropped
  EngineState S(listing);
  S.DY = kDY;
  S.JSS = kTail + 1;
  S.JFF = kTail + kRows;
  S.IS = 1;
  S.IF = kLX;
  MODULE_PARAMETERS_mp_LX = kLX;
  MODULE_STORE_DIMENSIONS_mp_JDIM = kNBDATA;
  MODULE_STORE_DIMENSIONS_mp_IFIN = kLX;
  MODULE_BLANKED_ZONES_mp_NBLANKED = 0;
  if (!allocate_module_array(MODULE_RSTORE_mp_RSTORE, grid.response.size()) ||
      !allocate_module_array(MODULE_TSTORE_mp_TSTORE, grid.response.size())) {
    state.SkipWithError("no memory for the stores");
    return;
  }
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
    for (int32_t a = 5; a < 21; ++a) {
      const float CA = float(std::atan(0.5 * kBDIAM / (a * kDY)) * 180.0 / M_PI);
      state.PauseTiming();  // the copy belongs to the response stage
      std::copy(grid.response.begin(), grid.response.end(), MODULE_TSTORE_mp_TSTORE);
      state.ResumeTiming();
      int32_t NPIX = 0, IERR = 0;
      SINE_TRACE_PIXELS(S, 1, (S.JSS + S.JFF) / 2, CA, kBDIAM, kDY, kLX, kDY, kLX, NPIX, pixels);
      FIND_PEAKS_2009(S, picks, CA, 1, NPIX, pixels, 0.35f, 1.732f, kNBDATA, kLX, grid.image, 1.0f,
                      0.05f, 0.0f, IERR);
      if (IERR != 0) state.SkipWithError("search failed");
    }
    std::fflush(picks);
    candidates = (std::ftell(picks) - 66) / 40;
  }
  state.counters["records"] = double(candidates);
  state.counters["threads"] = threads;
  std::fclose(picks);
  release_module_array(MODULE_RSTORE_mp_RSTORE);
  release_module_array(MODULE_TSTORE_mp_TSTORE);
}

BENCHMARK(BM_sinusoid_search_16_trials)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
