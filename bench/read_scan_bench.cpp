// Speed of the whole scan preparation on a 10,000-row by 256-column image
// between 200 filler rows, as a filter run (depth background) and as a
// breakout run (azimuth background), with one thread and with all threads.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <vector>

#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/read_scan.h"
#include "engine/modules/engine_state.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/module_variables.h"

namespace {

using namespace corvanta;

constexpr int32_t kRows = 10000, kCols = 256, kOffset = 200;

std::vector<float> noise_image() {
  std::vector<float> image(size_t(kRows + 2 * kOffset) * kCols, -999.0f);
  uint64_t s = 99;
  for (size_t i = size_t(kOffset) * kCols; i < size_t(kOffset + kRows) * kCols; ++i) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    image[i] = float(s >> 40) / 8388608.0f * 100.0f - 100.0f;
  }
  return image;
}

void release() {
  release_module_array(MODULE_SCANSPEC_mp_V_SPEC);
  RunListing none;
  EngineState S(none);
  release_fht_tables(S);
}

// state.range(0): run code 3 or -1; state.range(1): threads, 0 for all.
void BM_READ_SCAN(benchmark::State& state) {
  const auto iseq = int32_t(state.range(0));
  const int threads = state.range(1) == 0 ? omp_get_num_procs() : int(state.range(1));
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  const std::vector<float> source = noise_image();
  std::vector<float> image;
  for (auto _ : state) {
    state.PauseTiming();
    image = source;
    release();
    RunListing listing;  // not opened: nothing is written
    EngineState S(listing);
    S.ZTOP = 1000.0f;
    S.ZBOT = 1000.0f + float(kRows - 1) * 0.0025f;
    S.DY = 0.0025f;
    S.NTAILY = kOffset / 2;
    int32_t NTOTX = 0, NTOTY = 0, NCOL = kCols, NBX = 0, IERR = 0;
    float VMIN = 0.0f, WIN_B = iseq == -1 ? 0.3926991f * 0.2f : 1.0f;
    state.ResumeTiming();
    READ_SCAN(S, 0.2f, NTOTX, NTOTY, iseq, NCOL, -1, NBX, VMIN, 0, 0, 1.0f, iseq == -1 ? 4 : 2,
              WIN_B, 360.0f, kRows + 2 * kOffset, kCols, image, kRows, -999.0f, IERR);
    if (IERR != 0) state.SkipWithError("READ_SCAN failed");
  }
  release();
  omp_set_num_threads(before);
  state.counters["threads"] = threads;
}

BENCHMARK(BM_READ_SCAN)
    ->ArgsProduct({{3, -1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
