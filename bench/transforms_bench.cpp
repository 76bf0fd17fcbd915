// Speed of the engine's transforms on one line: the depth transform at the
// usual depth length and the azimuth transform at the usual azimuth length,
// plus a sweep of lengths for each.
#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/hartley_fft.h"
#include "engine/modules/engine_state.h"

namespace {

using corvanta::EngineState;
using corvanta::RunListing;

std::vector<std::complex<float>> test_line(int32_t n) {
  std::vector<std::complex<float>> line(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) line[i] = {float((i * 37) % 101) - 50.0f, float((i * 11) % 23)};
  return line;
}

enum class Family { kDepth, kAzimuth };

// Each iteration transforms forward and back so the line stays bounded; the
// tables are built before timing, as the engine does before its loops.
template <Family family>
void BM_transform(benchmark::State& state) {
  const auto n = int32_t(state.range(0));
  const auto forward = int32_t(state.range(1));
  const int32_t backward = forward == -1 ? 1 : 2;
  RunListing listing;
  EngineState S(listing);
  auto line = test_line(n);
  auto run = [&](int32_t mode) {
    if constexpr (family == Family::kDepth)
      corvanta::FHT_FFT(S, n, n, line, mode);
    else
      corvanta::HARTLEY_TRANSFORM(S, n, line, mode);
  };
  corvanta::prepare_fht_tables(S, n);
  corvanta::HARTLEY_FFT(S, n, line, 0);
  for (auto _ : state) {
    run(forward);
    run(backward);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetItemsProcessed(2 * state.iterations());
  corvanta::release_fht_tables(S);
}

void BM_FHT_FFT(benchmark::State& state) { BM_transform<Family::kDepth>(state); }
void BM_HARTLEY_TRANSFORM(benchmark::State& state) { BM_transform<Family::kAzimuth>(state); }

// MODE -1/1 (real lines) and -2/2 (complex lines) at the usual LY and LX.
BENCHMARK(BM_FHT_FFT)->Args({16384, -1})->Args({16384, -2});
BENCHMARK(BM_HARTLEY_TRANSFORM)->Args({256, -1})->Args({256, -2});
BENCHMARK(BM_FHT_FFT)->ArgsProduct({benchmark::CreateRange(64, 65536, 4), {-2}});
BENCHMARK(BM_HARTLEY_TRANSFORM)->ArgsProduct({benchmark::CreateRange(64, 65536, 4), {-1}});

}  // namespace

BENCHMARK_MAIN();
