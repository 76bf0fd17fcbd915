// Speed of the engine's transforms beside FFTW's single-precision transforms
// (measured plans), lengths 64 to 131,072:
// - real: a forward transform of real lines and the inverse back to real
//   lines (MODE -1 then 1, as the azimuth rows of the spectrum and of the
//   response; FFTW r2c then c2r);
// - complex: a forward and an inverse complex transform (MODE -2 then 2, as
//   the depth columns of the spectrum and of the response; FFTW c2c both
//   ways);
// each on one line and on a batch of 32 lines, lines contiguous one after the
// other as the engine's work lines and spectrum columns lie. After the runs a
// table gives our time over FFTW's per kind, shape and length.
// Without FFTW (not found when configuring) only our side is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/hartley_fft.h"
#include "engine/modules/engine_state.h"

#ifdef CORVANTA_BENCH_FFTW
#include <fftw3.h>
#endif

namespace {

using corvanta::EngineState;
using corvanta::RunListing;
using Complex = std::complex<float>;

constexpr int32_t kBatch = 32;
constexpr int32_t kShortest = 64;
constexpr int32_t kLongest = 131072;

enum class Kind { kReal, kComplex };
const char* kind_name(Kind k) { return k == Kind::kReal ? "real" : "complex"; }
const char* shape_name(int32_t lines) { return lines == 1 ? "line" : "batch"; }

std::vector<float> noise(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = u(gen);
  return v;
}

// Ours: real lines through the azimuth transforms, complex lines through the
// depth transforms, as the engine uses them; a batch goes through the
// entry points for several lines at once.
void BM_ours(benchmark::State& state, Kind kind, int32_t N, int32_t lines) {
  RunListing listing;
  EngineState S(listing);
  const auto values = noise(2 * size_t(N) * size_t(lines), 11);
  std::vector<Complex> data(size_t(N) * size_t(lines));
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = {values[2 * i], kind == Kind::kReal ? 0.0f : values[2 * i + 1]};
  std::vector<Complex*> line_ptrs;
  for (int32_t l = 0; l < lines; ++l) line_ptrs.push_back(data.data() + size_t(l) * size_t(N));
  // Tables built before timing, as the engine builds them before its loops.
  std::vector<Complex> first(static_cast<size_t>(N));
  corvanta::HARTLEY_FFT(S, N, first, 0);
  corvanta::prepare_fht_tables(S, N);
  const std::span<Complex* const> all(line_ptrs);
  for (auto _ : state) {
    if (kind == Kind::kReal) {
      (void)corvanta::hartley_transform_lines(S, N, all, -1);
      (void)corvanta::hartley_transform_lines(S, N, all, 1);
    } else {
      corvanta::fht_fft_lines(S, N, all, -2);
      corvanta::fht_fft_lines(S, N, all, 2);
    }
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * lines);
  corvanta::release_fht_tables(S);
}

#ifdef CORVANTA_BENCH_FFTW
// Times a forward and an inverse plan run in turn, then lets the plans and
// their arrays go.
void time_and_free(benchmark::State& state, fftwf_plan fwd, fftwf_plan inv,
                   std::initializer_list<void*> arrays) {
  for (auto _ : state) {
    fftwf_execute(fwd);
    fftwf_execute(inv);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(fwd);
  fftwf_destroy_plan(inv);
  for (void* a : arrays) fftwf_free(a);
}

// FFTW out of place, so that its input stays as it was and nothing grows
// from one iteration to the next without its scaling.
void BM_fftw(benchmark::State& state, Kind kind, int32_t N, int32_t lines) {
  const size_t total = size_t(N) * size_t(lines);
  const int n[] = {N};
  const auto values = noise(2 * total, 11);
  if (kind == Kind::kReal) {
    const int half = N / 2 + 1;
    float* in = fftwf_alloc_real(total);
    fftwf_complex* spectrum = fftwf_alloc_complex(size_t(half) * size_t(lines));
    float* out = fftwf_alloc_real(total);
    fftwf_plan fwd = fftwf_plan_many_dft_r2c(1, n, lines, in, nullptr, 1, N, spectrum, nullptr, 1,
                                             half, FFTW_MEASURE);
    fftwf_plan inv = fftwf_plan_many_dft_c2r(1, n, lines, spectrum, nullptr, 1, half, out, nullptr,
                                             1, N, FFTW_MEASURE);
    std::copy_n(values.begin(), total, in);
    time_and_free(state, fwd, inv, {in, spectrum, out});
  } else {
    fftwf_complex* in = fftwf_alloc_complex(total);
    fftwf_complex* spectrum = fftwf_alloc_complex(total);
    fftwf_complex* out = fftwf_alloc_complex(total);
    fftwf_plan fwd = fftwf_plan_many_dft(1, n, lines, in, nullptr, 1, N, spectrum, nullptr, 1, N,
                                         FFTW_FORWARD, FFTW_MEASURE);
    fftwf_plan inv = fftwf_plan_many_dft(1, n, lines, spectrum, nullptr, 1, N, out, nullptr, 1, N,
                                         FFTW_BACKWARD, FFTW_MEASURE);
    std::copy_n(values.begin(), 2 * total, &in[0][0]);
    time_and_free(state, fwd, inv, {in, spectrum, out});
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
#endif

// Names are "<kind> <shape> <side> <length>"; the table pairs the sides.
std::string bench_name(Kind kind, int32_t lines, const char* side, int32_t N) {
  return std::string(kind_name(kind)) + " " + shape_name(lines) + " " + side + " " +
         std::to_string(N);
}

void register_all() {
  for (Kind kind : {Kind::kReal, Kind::kComplex})
    for (int32_t lines : {1, kBatch})
      for (int32_t N = kShortest; N <= kLongest; N *= 2) {
        benchmark::RegisterBenchmark(bench_name(kind, lines, "ours", N).c_str(), BM_ours, kind, N,
                                     lines);
#ifdef CORVANTA_BENCH_FFTW
        benchmark::RegisterBenchmark(bench_name(kind, lines, "fftw", N).c_str(), BM_fftw, kind, N,
                                     lines);
#endif
      }
}

// The usual console output, and the CPU time of every run kept for the
// table (one thread: on a shared machine the time it ran, not the time it
// waited); with repetitions the fastest, the one least disturbed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      char kind[16], shape[16], side[16];
      int N = 0;
      if (std::sscanf(run.benchmark_name().c_str(), "%15s %15s %15s %d", kind, shape, side, &N) !=
          4)
        continue;
      const double t = run.GetAdjustedCPUTime();
      auto [it, fresh] = times_[{kind, shape, N}].try_emplace(side, t);
      if (!fresh) it->second = std::min(it->second, t);
    }
  }
  void print_ratios() const {
    if (times_.empty()) return;
    std::printf("\n%-8s %-6s %8s %14s %14s %7s\n", "kind", "shape", "length", "ours ns",
                "fftw ns", "ratio");
    for (const auto& [key, sides] : times_) {
      const auto& [kind, shape, N] = key;
      const auto ours = sides.find("ours");
      const auto fftw = sides.find("fftw");
      if (ours == sides.end()) continue;
      if (fftw == sides.end())
        std::printf("%-8s %-6s %8d %14.0f %14s %7s\n", kind.c_str(), shape.c_str(), N,
                    ours->second, "-", "-");
      else
        std::printf("%-8s %-6s %8d %14.0f %14.0f %7.2f\n", kind.c_str(), shape.c_str(), N,
                    ours->second, fftw->second, ours->second / fftw->second);
    }
  }

 private:
  std::map<std::tuple<std::string, std::string, int>, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
