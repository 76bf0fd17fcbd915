// One trial value of a picking run (template spectrum, then response) on a
// grid of 10,000 rows by 256 columns (transform 16,384 by 256), with one
// thread and with all of them.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <complex>
#include <random>
#include <vector>

#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/hartley_fft.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/module_variables.h"
#include "engine/modules/run_listing.h"
#include "engine/picking/decon.h"
#include "engine/picking/sinu_spect.h"

namespace corvanta {
namespace {

constexpr int32_t kLX = 256;
constexpr int32_t kLY = 16384;
constexpr int32_t kNY = 10000;

// The state a scan spectrum of such a grid leaves behind, with a noise
// spectrum in place of a real one (the cost does not depend on it).
struct PickingGrid {
  RunListing listing;
  EngineState S{listing};
  int32_t JDIM = 0;

  PickingGrid() {
    listing.open("/dev/null");
    MODULE_PARAMETERS_mp_LX = kLX;
    MODULE_PARAMETERS_mp_LY = kLY;
    MODULE_PARAMETERS_mp_NY = kNY;
    MODULE_PARAMETERS_mp_LX21 = kLX / 2 + 1;
    S.DY = 0.0025f;
    S.IS = 1;
    S.IF = kLX;
    S.JSS = 1;
    S.JFF = kNY;
    std::vector<std::complex<float>> line(kLX);
    HARTLEY_FFT(S, kLX, line, 0);
    prepare_fht_tables(S, kLY);
    const size_t spectrum = size_t(kLY) * size_t(kLX / 2 + 1);
    (void)allocate_module_array(MODULE_SCANSPEC_mp_V_SPEC, spectrum);
    std::mt19937 rng(7);
    std::normal_distribution<float> n;
    for (size_t k = 0; k < spectrum; ++k) MODULE_SCANSPEC_mp_V_SPEC[k] = {n(rng), n(rng)};
    JDIM = std::max({std::min(S.JFF + 1, kLY), kNY, kLY / 2 + 1});
    (void)allocate_module_array(MODULE_RSTORE_mp_RSTORE, size_t(JDIM) * kLX);
    (void)allocate_module_array(MODULE_TSTORE_mp_TSTORE, size_t(JDIM) * kLX);
    S.T_SPEC.assign(spectrum, 0.0f);
  }
  ~PickingGrid() {
    release_module_array(MODULE_SCANSPEC_mp_V_SPEC);
    release_module_array(MODULE_RSTORE_mp_RSTORE);
    release_module_array(MODULE_TSTORE_mp_TSTORE);
    release_fht_tables(S);
  }
};

void trial_value(benchmark::State& state, int32_t iseq, float trial) {
  PickingGrid grid;
  omp_set_num_threads(static_cast<int>(state.range(0)));
  int32_t IERR = 0;
  for (auto _ : state) {
    int32_t NBX = 7;
    float MINW = 0.0f;
    SINU_SPECT(grid.S, 0.2f, kNY, trial, iseq, NBX, 1, MINW, IERR);
    DECON(grid.S, trial, 1, iseq, IERR);
    benchmark::DoNotOptimize(MODULE_TSTORE_mp_TSTORE[0]);
  }
  if (IERR != 0) state.SkipWithError("engine error");
  omp_set_num_threads(omp_get_num_procs());
}

// A 45-degree plane on a 0.2 m hole: 40 rows of amplitude.
void BM_SinusoidTrial(benchmark::State& state) { trial_value(state, 1, 45.0f); }
// A breakout 0.5 m long: boxes of 7 columns by 201 rows.
void BM_BreakoutTrial(benchmark::State& state) { trial_value(state, -1, 0.5f); }

void thread_counts(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(omp_get_num_procs())->ArgName("threads")->UseRealTime()->Unit(
      benchmark::kMillisecond);
}

BENCHMARK(BM_SinusoidTrial)->Apply(thread_counts);
BENCHMARK(BM_BreakoutTrial)->Apply(thread_counts);

}  // namespace
}  // namespace corvanta

BENCHMARK_MAIN();
