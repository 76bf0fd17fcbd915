// Whole runs of the built console driver, started as a user starts it, on
// synthetic images of 20,000 rows by 256 columns and 80,000 rows by 360
// columns (every 2.5 mm from 1000 m, planted sinusoids every 2 m and a
// breakout pair every 5 m): sinusoid picking, breakout picking and a filter
// run. Each benchmark times the same run with one thread and with one thread
// per processor the benchmark may use, side by side, and reports
//   t1, tN      the two times (s), N = threads;
//   efficiency  t1 / (N tN), the parallel efficiency.
// The runs under background load go while spinning processes of the
// benchmark's own keep every processor busy: from before each run starts
// ("busy"), or from half a second after it started ("busy-after", so that
// the run has taken its threads on a quiet machine); they add
//   tD          the time of the run as a user starts it, with no thread
//               count set (the driver then takes the processors left);
//   ratio       tD / t1, and ratioN = tN / t1.
// The load makes single times noisy: run with --benchmark_repetitions=5
// and read the medians. The _min row holds each counter's least value: its
// t1 and tN are the fastest runs, the nearest to a quiet machine, and
// t1 / (N tN) of those two is the efficiency with other programs' noise
// taken out (its own efficiency column is the lowest of the repetitions).
// The driver gets the benchmark's environment (less OMP_NUM_THREADS, which
// the benchmark sets), so a waiting policy can be compared by setting it
// before starting the benchmark. The images are made once, in a scratch
// folder under TMPDIR, when a benchmark first needs them.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/example_scan.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Size {
  int rows, columns;
  std::string name() const { return std::to_string(rows) + "x" + std::to_string(columns); }
};

// Processors this process may run on.
int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return std::max(CPU_COUNT(&set), 1);
}

// The scratch folder with one image and its parameter files per size.
class Workspace {
 public:
  Workspace() : previous_(fs::current_path()) {
    std::string templ = (fs::temp_directory_path() / "corvanta-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~Workspace() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The list file of one run on the image of `size`; empty when the image
  // cannot be written.
  std::string list(const Size& size, const std::string& kind) {
    if (path_.empty()) return {};
    const std::string image = "scan" + size.name();
    if (made_.count(image) == 0) {
      made_[image] = make(size, image);
    }
    if (!made_[image]) return {};
    return (path_ / (image + "-" + kind + ".lst")).string();
  }
  const fs::path& path() const { return path_; }

 private:
  bool make(const Size& size, const std::string& image) {
    corvanta::example::ExampleScan scan;
    scan.rows = size.rows;
    scan.columns = size.columns;
    scan.sinusoids.clear();
    scan.breakouts.clear();
    const double metres = size.rows * scan.step;
    for (int i = 0; 2.0 * i + 1.0 < metres; ++i)
      scan.sinusoids.push_back({1001.0 + 2.0 * i, 20.0 + 10.0 * (i % 5), 37.0 * i});
    for (int i = 0; 5.0 * i + 2.6 < metres; ++i)
      scan.breakouts.push_back({1002.2 + 5.0 * i, 1002.6 + 5.0 * i, 45.0 + 15.0 * (i % 8), 20.0});
    const fs::path wai = path_ / (image + ".wai");
    if (!corvanta::example::write_example_scan(wai.string(), scan)) return false;
    const std::string window = "999,1400\n";
    const std::string tail = image + ".wai\n0\nX\n";
    write(image + "-sinusoid.par",
          window + "2\n216\n-1\n5%\n2.0\n20\n80\n10\n0.5\n50\n" + tail);
    write(image + "-breakout.par", window + "3\n216\n-1\n5%\n2.0\n0.1\n0.6\n0.1\n" + tail);
    write(image + "-filter.par", window + "5\n216\n" + tail);
    for (const char* kind : {"sinusoid", "breakout", "filter"})
      write(image + "-" + kind + ".lst",
            image + ".wai " + image + "-" + kind + ".par\n");
    return true;
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(path_ / name) << text;
  }

  fs::path previous_;
  fs::path path_;
  std::map<std::string, bool> made_;
};

Workspace& workspace() {
  static Workspace w;
  return w;
}

// Other programs that keep `count` processors busy for as long as the object
// lives: one process per processor, each only spinning, as a machine shared
// with other work is.
class BusyProcesses {
 public:
  explicit BusyProcesses(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        setsid();  // a program of its own, not one of the benchmark's
        volatile unsigned long spins = 0;
        for (;;) spins = spins + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyProcesses() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  BusyProcesses(const BusyProcesses&) = delete;
  BusyProcesses& operator=(const BusyProcesses&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// When background load starts, relative to a run.
enum class Load { None, Before, After };

// One run of the driver on `list` with `threads` threads (0: as many as the
// driver takes when nothing is set), in the scratch folder; its wall time in
// seconds, or a negative value when it failed. With Load::After, spinning
// processes on `busy` processors start half a second into the run (unless
// it has ended by then) and stop when it ends.
double timed_run(const std::string& list, int threads, Load load = Load::None, int busy = 0) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("OMP_NUM_THREADS=", 0) != 0) env_text.emplace_back(*e);
  if (threads > 0) env_text.push_back("OMP_NUM_THREADS=" + std::to_string(threads));
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = CORVANTA100_PROGRAM, arg = list;
  char* argv[] = {program.data(), arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1.0;
  int status = 0;
  std::unique_ptr<BusyProcesses> later;
  if (load == Load::After) {
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(500))
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (ended == 0) later = std::make_unique<BusyProcesses>(busy);
    else pid = 0;
  }
  if (pid != 0) waitpid(pid, &status, 0);
  const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
  later.reset();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t.count() : -1.0;
}

void whole_run(benchmark::State& state, std::string kind, Size size, Load load) {
  fs::current_path(workspace().path());
  const std::string list = workspace().list(size, kind);
  if (list.empty()) {
    state.SkipWithError("cannot write the benchmark image");
    return;
  }
  const int N = usable_processors();
  const bool busy = load != Load::None;
  double t1 = 0.0, tN = 0.0, tD = 0.0;
  for (auto _ : state) {
    std::unique_ptr<BusyProcesses> before;
    if (load == Load::Before) before = std::make_unique<BusyProcesses>(N);
    t1 = timed_run(list, 1, load, N);
    tN = timed_run(list, N, load, N);
    tD = busy ? timed_run(list, 0, load, N) : 0.0;
    if (t1 < 0.0 || tN < 0.0 || tD < 0.0) {
      state.SkipWithError("the driver failed");
      return;
    }
    state.SetIterationTime(busy ? tD : tN);
  }
  state.counters["N"] = N;
  state.counters["t1"] = t1;
  state.counters["tN"] = tN;
  if (busy) {
    state.counters["tD"] = tD;
    state.counters["ratio"] = tD / t1;
    state.counters["ratioN"] = tN / t1;
  } else {
    state.counters["efficiency"] = t1 / (N * tN);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Size sizes[] = {{20000, 256}, {80000, 360}};
  const std::pair<Load, const char*> loads[] = {
      {Load::None, ""}, {Load::Before, "/busy"}, {Load::After, "/busy-after"}};
  for (const auto& [load, label] : loads)
    for (const Size& size : sizes)
      for (const char* kind : {"sinusoid", "breakout", "filter"})
        benchmark::RegisterBenchmark(
            ("whole_run/" + std::string(kind) + "/" + size.name() + label).c_str(), whole_run,
            std::string(kind), size, load)
            ->Unit(benchmark::kSecond)
            ->UseManualTime()
            ->Iterations(1)
            ->ComputeStatistics("min", [](const std::vector<double>& v) {
              return *std::min_element(v.begin(), v.end());
            });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
