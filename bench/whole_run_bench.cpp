// Whole runs of the console driver with the engine library, as a user runs
// them: a synthetic image of 20,000 rows by 256 columns (50 m every 2.5 mm,
// planted sinusoids every 2 m and a breakout pair every 5 m), read, handed to
// the engine and written back as a result file. Sinusoid picking, breakout
// picking and a filter run, each with one thread and with all threads.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_control.h"
#include "engine/corvanta17.h"
#include "tools/example_scan.h"

namespace {

namespace fs = std::filesystem;

// The image and parameter files, made once in a scratch folder that is the
// current folder while the benchmarks run.
class Workspace {
 public:
  Workspace() : previous_(fs::current_path()) {
    std::string templ = (fs::temp_directory_path() / "corvanta-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) return;
    path_ = templ;
    fs::current_path(path_);
    corvanta::example::ExampleScan scan;
    scan.rows = 20000;
    scan.columns = 256;
    scan.sinusoids.clear();
    scan.breakouts.clear();
    for (int i = 0; i < 24; ++i)
      scan.sinusoids.push_back({1001.0 + 2.0 * i, 20.0 + 10.0 * (i % 5), 37.0 * i});
    for (int i = 0; i < 10; ++i)
      scan.breakouts.push_back({1002.2 + 5.0 * i, 1002.6 + 5.0 * i, 45.0 + 15.0 * i, 20.0});
    ready_ = corvanta::example::write_example_scan("big.wai", scan);
    write("sinusoid.par",
          "999,1100\n2\n216\n-1\n5%\n2.0\n20\n80\n10\n0.5\n50\nbig.wai\n0\nX\n");
    write("breakout.par", "999,1100\n3\n216\n-1\n5%\n2.0\n0.1\n0.6\n0.1\nbig.wai\n0\nX\n");
    write("filter.par", "999,1100\n5\n216\nbig.wai\n0\nX\n");
    for (const char* kind : {"sinusoid", "breakout", "filter"})
      write(std::string(kind) + ".lst", std::string("big.wai ") + kind + ".par\n");
  }
  ~Workspace() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  bool ready() const { return ready_; }

 private:
  static void write(const std::string& name, const std::string& text) {
    std::ofstream(name) << text;
  }
  fs::path previous_;
  fs::path path_;
  bool ready_ = false;
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

void whole_run(benchmark::State& state, const char* kind) {
  if (!workspace().ready()) {
    state.SkipWithError("cannot write the benchmark image");
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  omp_set_num_threads(threads);
  const std::vector<std::string> args = {std::string(kind) + ".lst"};
  for (auto _ : state) {
    std::istringstream in;
    std::ostringstream out;
    const int status = corvanta::CORVANTA100(args, in, out, out, &CORVANTA17);
    if (status != 0) {
      state.SkipWithError(("run failed: " + out.str().substr(out.str().rfind("\n\n"))).c_str());
      break;
    }
  }
  state.counters["threads"] = threads;
}

void thread_counts(benchmark::internal::Benchmark* b) {
  b->Arg(1);
  if (omp_get_num_procs() > 1) b->Arg(omp_get_num_procs());
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

BENCHMARK_CAPTURE(whole_run, sinusoid_picking, "sinusoid")->Apply(thread_counts);
BENCHMARK_CAPTURE(whole_run, breakout_picking, "breakout")->Apply(thread_counts);
BENCHMARK_CAPTURE(whole_run, filter, "filter")->Apply(thread_counts);

}  // namespace

BENCHMARK_MAIN();
