// Filter runs on an image of 10,000 rows by 256 columns, on one thread and on
// all of them: the filter stage alone (spectrum ready) and a whole run.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include "engine/conditioning/decon_1.h"
#include "engine/corvanta17.h"
#include "engine/modules/module_arrays.h"

namespace {

constexpr int32_t kRows = 10000;
constexpr int32_t kCols = 256;
constexpr int32_t kTail = 200;

int threads_of(const benchmark::State& state) {
  return state.range(0) == 0 ? omp_get_num_procs() : int(state.range(0));
}

// The filter stage with the grid the scan preparation leaves for this image:
// 256 columns, 10,400 rows with the depth tails, transform length 16,384.
void BM_FilterStage(benchmark::State& state) {
  using namespace corvanta;
  const int threads = threads_of(state);
  omp_set_num_threads(threads);
  const int32_t LX = kCols, LY = 16384, NY = kRows + 2 * kTail, LX21 = LX / 2 + 1;
  MODULE_PARAMETERS_mp_LX = LX;
  MODULE_PARAMETERS_mp_LY = LY;
  MODULE_PARAMETERS_mp_NY = NY;
  RunListing listing;  // not opened: lines go nowhere
  EngineState S(listing);
  S.DX = 3.1415927f * 0.2f / float(LX);
  S.DY = 0.0025f;
  S.NTAILY = kTail;
  S.IS = 1;
  S.IF = LX;
  S.JSS = kTail + 1;
  S.JFF = kTail + kRows;
  std::mt19937 gen(1);
  std::normal_distribution<float> noise;
  if (!allocate_module_array(MODULE_SCANSPEC_mp_V_SPEC, size_t(LY) * size_t(LX21))) {
    state.SkipWithError("no memory for the spectrum");
    return;
  }
  for (size_t n = 0; n < size_t(LY) * size_t(LX21); ++n)
    MODULE_SCANSPEC_mp_V_SPEC[n] = {noise(gen), noise(gen)};
  const int32_t JDIM = std::max(std::min(S.JFF + 1, LY), NY);
  if (!allocate_module_array(MODULE_RSTORE_mp_RSTORE, size_t(JDIM) * size_t(LX))) {
    state.SkipWithError("no memory for the store");
    return;
  }
  std::vector<float> dest(size_t(kRows) * size_t(LX));
  for (auto _ : state) {
    int32_t ierr = 0;
    // De-striping and sharpening: notch and gradient at every wavenumber.
    DECON_1(S, 1, 5, 0.0f, 0.0f, 2, 5, 0.0f, 2.0f, kRows, LX, dest, ierr);
    if (ierr != 0) state.SkipWithError("filter run failed");
    benchmark::DoNotOptimize(dest.data());
  }
  release_module_array(MODULE_SCANSPEC_mp_V_SPEC);
  release_module_array(MODULE_RSTORE_mp_RSTORE);
  release_module_array(MODULE_FHT_mp_S9);
  release_module_array(MODULE_FHT_mp_T9);
  release_module_array(MODULE_FHT_mp_M9);
  release_module_array(MODULE_FHT_mp_A9);
  state.SetLabel("threads=" + std::to_string(threads));
}
BENCHMARK(BM_FilterStage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole de-striping and sharpening run through the entry routine, the way
// the driver fills the record: 200 filler rows above and below the data.
void BM_FilterRun(benchmark::State& state) {
  const int threads = threads_of(state);
  omp_set_num_threads(threads);
  const auto folder = std::filesystem::temp_directory_path() / "corvanta_filter_bench";
  std::filesystem::create_directories(folder);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);

  ScanRunParams p{};
  p.iSrcNbData = kRows;
  p.iSrcNbCol = kCols;
  p.iSrcDataOffset = kTail;
  p.iSrcNbAllocData = kRows + 2 * kTail;
  p.iSrcNbAllocCol = kCols;
  p.iDestNbAllocData = kRows;
  p.iDestNbAllocCol = kCols;
  p.fTopDepth = 1000.0f;
  p.fSmpRate = 0.0025f;
  p.fBotDepth = 1000.0f + float(kRows - 1) * 0.0025f;
  p.fAzRange = 360.0f;
  p.fNullValue = -999.0f;
  p.iSeq = 5;
  p.fDiam = 0.2f;
  p.iPkpik = 1;
  std::vector<float> image(size_t(p.iSrcNbAllocData) * size_t(kCols), -999.0f);
  std::mt19937 gen(2);
  std::normal_distribution<float> noise(0.0f, 10.0f);
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t c = 0; c < kCols; ++c)
      image[size_t(r + kTail) * kCols + size_t(c)] =
          noise(gen) + 20.0f * std::cos(6.2831853f * float(16 * c) / kCols);
  std::vector<float> src, dest(size_t(kRows) * size_t(kCols));
  float THICK = 0.0f, APPMAX = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    src = image;  // the engine works on the image in place
    state.ResumeTiming();
    int32_t ierr = 0;
    CORVANTA17(&p, &THICK, &APPMAX, src.data(), dest.data(), &ierr);
    if (ierr != 0) state.SkipWithError(("IERR=" + std::to_string(ierr)).c_str());
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  state.SetLabel("threads=" + std::to_string(threads));
}
BENCHMARK(BM_FilterRun)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
