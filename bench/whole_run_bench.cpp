// Whole runs of the built console driver, started as a user starts it, on
// synthetic images of 20,000 rows by 256 columns and 80,000 rows by 360
// columns (every 2.5 mm from 1000 m, planted sinusoids every 2 m and a
// breakout pair every 5 m): sinusoid picking, breakout picking and a filter
// run. Each benchmark times the run as a user starts it, with no thread
// count set, beside the runs it is to be compared with:
//   tD          the time (s) of the run with no thread count set;
//   threadsD    the threads it took (the most the benchmark saw it hold).
// On a quiet machine it runs with one thread and with one thread per
// processor the benchmark may use too:
//   t1, tN      the two times (s), N = threads;
//   efficiency  t1 / (N tN), the parallel efficiency;
//   ratioD      tD / tN: above 1, the default costs speed.
// The runs under background load go while spinning processes of the
// benchmark's own keep every processor busy: from before each run starts
// ("busy"), or from half a second after it started ("busy-after", so that
// the run has taken its threads on a quiet machine); they report t1, tN,
//   ratio       tD / t1, and ratioN = tN / t1.
// "quota2" runs the driver in a control group of its own limited to two
// processors' time (cgroup v2 "cpu.max", or v1 where the cpu controller
// lies there), the processors otherwise quiet:
//   tQ          the time with OMP_NUM_THREADS=2;
//   ratio       tD / tQ.
// It needs a cgroup tree it may write (root, as a rule); without one the
// case ends with a message saying why. "pinned-busy" pins the driver to the
// first half of the processors (P of them) while spinning processes keep
// each of the others busy, one on each:
//   tP          the time with OMP_NUM_THREADS=P, P = processors pinned to;
//   ratio       tD / tP; threadsD should be P.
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
#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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

// Processors this process may run on, by number.
std::vector<int> usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> ids;
  if (sched_getaffinity(0, sizeof(set), &set) == 0)
    for (int id = 0; id < CPU_SETSIZE; ++id)
      if (CPU_ISSET(id, &set)) ids.push_back(id);
  if (ids.empty()) ids.push_back(0);
  return ids;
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

// Other programs that keep processors busy for as long as the object lives:
// one process per processor, each only spinning, as a machine shared with
// other work is; either `count` of them wherever the system puts them, or
// one pinned to each of `processors`.
class BusyProcesses {
 public:
  explicit BusyProcesses(int count) : BusyProcesses(std::vector<int>(count, -1)) {}
  explicit BusyProcesses(const std::vector<int>& processors) {
    for (const int processor : processors) {
      const pid_t pid = fork();
      if (pid == 0) {
        setsid();  // a program of its own, not one of the benchmark's
        if (processor >= 0) {
          cpu_set_t one;
          CPU_ZERO(&one);
          CPU_SET(processor, &one);
          sched_setaffinity(0, sizeof(one), &one);
        }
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

// A control group of the benchmark's own whose processes may use `processors`
// processors' time, for as long as the object lives: in the cgroup v2 tree
// when it has the cpu controller, else in the v1 cpu hierarchy. procs() names
// the file that takes a process into it; empty, why_not() says why not.
class QuotaGroup {
 public:
  explicit QuotaGroup(int processors) {
    const long period = 100000;
    const std::string quota = std::to_string(processors * period);
    std::ifstream mountinfo("/proc/self/mountinfo");
    std::string unified, cpu;
    for (std::string line; std::getline(mountinfo, line);) {
      std::istringstream in(line);
      std::vector<std::string> f;
      for (std::string field; in >> field;) f.push_back(field);
      const auto dash = std::find(f.begin(), f.end(), "-");
      if (f.size() < 6 || f.end() - dash < 4) continue;
      const std::string options = "," + dash[3] + ",";
      if (dash[1] == "cgroup2" && unified.empty()) unified = f[4];
      if (dash[1] == "cgroup" && options.find(",cpu,") != std::string::npos && cpu.empty())
        cpu = f[4];
    }
    const std::string name = "/corvanta-bench-" + std::to_string(getpid());
    std::string controllers;
    if (!unified.empty()) std::getline(std::ifstream(unified + "/cgroup.controllers"), controllers);
    if (!unified.empty() && (" " + controllers + " ").find(" cpu ") != std::string::npos) {
      write(unified + "/cgroup.subtree_control", "+cpu");
      if (make(unified + name) && write(path_ + "/cpu.max", quota + " " + std::to_string(period))) {
        procs_ = path_ + "/cgroup.procs";
        return;
      }
    } else if (!cpu.empty()) {
      if (make(cpu + name) && write(path_ + "/cpu.cfs_period_us", std::to_string(period)) &&
          write(path_ + "/cpu.cfs_quota_us", quota)) {
        procs_ = path_ + "/cgroup.procs";
        return;
      }
    } else {
      why_not_ = "no cgroup tree with the cpu controller is mounted";
      return;
    }
    why_not_ = "cannot make a control group with a CPU quota under " +
               (path_.empty() ? name : path_) + " (it needs a writable cgroup tree, as root)";
  }
  ~QuotaGroup() {
    if (!path_.empty()) rmdir(path_.c_str());
  }
  QuotaGroup(const QuotaGroup&) = delete;
  QuotaGroup& operator=(const QuotaGroup&) = delete;
  const std::string& procs() const { return procs_; }
  const std::string& why_not() const { return why_not_; }

 private:
  bool make(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) return false;
    path_ = path;
    return true;
  }
  static bool write(const std::string& file, const std::string& text) {
    std::ofstream out(file);
    out << text << std::flush;
    return static_cast<bool>(out);
  }

  std::string path_, procs_, why_not_;
};

// When background load starts, relative to a run.
enum class Load { None, Before, After };

// Where the driver runs: on `processors` only (all when empty), and in the
// control group whose process file is `group` (the benchmark's when empty).
struct Placement {
  std::vector<int> processors;
  std::string group;
};

struct Timed {
  double seconds = -1.0;  // negative when the run failed
  int threads = 0;        // the most threads seen in the driver
};

// Threads of the process `pid` now.
int threads_of(pid_t pid) {
  DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (d == nullptr) return 0;
  int n = 0;
  while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

// One run of the driver on `list` with `threads` threads (0: as many as the
// driver takes when nothing is set), in the scratch folder, placed as
// `where` says. With Load::After, spinning processes on `busy` processors
// start half a second into the run (unless it has ended by then) and stop
// when it ends.
Timed timed_run(const std::string& list, int threads, const Placement& where = {},
                Load load = Load::None, int busy = 0) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("OMP_NUM_THREADS=", 0) != 0) env_text.emplace_back(*e);
  if (threads > 0) env_text.push_back("OMP_NUM_THREADS=" + std::to_string(threads));
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = CORVANTA100_PROGRAM, arg = list;
  char* argv[] = {program.data(), arg.data(), nullptr};
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int processor : where.processors) CPU_SET(processor, &set);
  const auto t0 = std::chrono::steady_clock::now();
  // After the fork only async-signal-safe calls.
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_in = open("/dev/null", O_RDONLY);
    const int null_out = open("/dev/null", O_WRONLY);
    if (null_in < 0 || null_out < 0 || dup2(null_in, 0) < 0 || dup2(null_out, 1) < 0 ||
        dup2(null_out, 2) < 0)
      _exit(126);
    if (!where.processors.empty() && sched_setaffinity(0, sizeof(set), &set) != 0) _exit(126);
    if (!where.group.empty()) {
      // "0" is the process that writes it.
      const int group = open(where.group.c_str(), O_WRONLY);
      if (group < 0 || ::write(group, "0", 1) != 1) _exit(126);
      close(group);
    }
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  Timed timed;
  if (pid < 0) return timed;
  int status = 0;
  std::unique_ptr<BusyProcesses> later;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    timed.threads = std::max(timed.threads, threads_of(pid));
    if (load == Load::After && !later &&
        std::chrono::steady_clock::now() - t0 >= std::chrono::milliseconds(500))
      later = std::make_unique<BusyProcesses>(busy);
    // Seldom enough that the benchmark itself is hardly ever running when
    // the driver looks at who keeps its processors busy.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
  later.reset();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) timed.seconds = t.count();
  return timed;
}

// The list file of one run in the scratch folder, made the current folder;
// empty (and the benchmark ended with why) when it cannot be written.
std::string run_list(benchmark::State& state, const std::string& kind, const Size& size) {
  fs::current_path(workspace().path());
  std::string list = workspace().list(size, kind);
  if (list.empty()) state.SkipWithError("cannot write the benchmark image");
  return list;
}

void whole_run(benchmark::State& state, std::string kind, Size size, Load load) {
  const std::string list = run_list(state, kind, size);
  if (list.empty()) return;
  const int N = static_cast<int>(usable_processors().size());
  const bool busy = load != Load::None;
  Timed t1, tN, tD;
  for (auto _ : state) {
    std::unique_ptr<BusyProcesses> before;
    if (load == Load::Before) before = std::make_unique<BusyProcesses>(N);
    t1 = timed_run(list, 1, {}, load, N);
    tN = timed_run(list, N, {}, load, N);
    tD = timed_run(list, 0, {}, load, N);
    if (t1.seconds < 0.0 || tN.seconds < 0.0 || tD.seconds < 0.0) {
      state.SkipWithError("the driver failed");
      return;
    }
    state.SetIterationTime(busy ? tD.seconds : tN.seconds);
  }
  state.counters["N"] = N;
  state.counters["t1"] = t1.seconds;
  state.counters["tN"] = tN.seconds;
  state.counters["tD"] = tD.seconds;
  state.counters["threadsD"] = tD.threads;
  if (busy) {
    state.counters["ratio"] = tD.seconds / t1.seconds;
    state.counters["ratioN"] = tN.seconds / t1.seconds;
  } else {
    state.counters["efficiency"] = t1.seconds / (N * tN.seconds);
    state.counters["ratioD"] = tD.seconds / tN.seconds;
  }
}

// The run with no thread count set against the same run with `reference`
// threads (its counters named after `letter`), both placed as `where` says,
// while one spinning process pinned to each of `busy` keeps it busy.
void against_reference(benchmark::State& state, const std::string& list, int reference,
                       const std::string& letter, const Placement& where,
                       const std::vector<int>& busy) {
  Timed tR, tD;
  for (auto _ : state) {
    const BusyProcesses load(busy);
    tR = timed_run(list, reference, where);
    tD = timed_run(list, 0, where);
    if (tR.seconds < 0.0 || tD.seconds < 0.0) {
      state.SkipWithError("the driver failed (or could not be placed)");
      return;
    }
    state.SetIterationTime(tD.seconds);
  }
  state.counters[letter] = reference;
  state.counters["t" + letter] = tR.seconds;
  state.counters["tD"] = tD.seconds;
  state.counters["threadsD"] = tD.threads;
  state.counters["ratio"] = tD.seconds / tR.seconds;
}

// The run in a control group limited to two processors' time.
void quota_run(benchmark::State& state, std::string kind, Size size) {
  const std::string list = run_list(state, kind, size);
  if (list.empty()) return;
  constexpr int Q = 2;
  const QuotaGroup group(Q);
  if (group.procs().empty()) {
    state.SkipWithError(("skipped: " + group.why_not()).c_str());
    return;
  }
  against_reference(state, list, Q, "Q", {{}, group.procs()}, {});
}

// The run pinned to the first half of the processors while each of the
// others is kept busy.
void pinned_run(benchmark::State& state, std::string kind, Size size) {
  const std::string list = run_list(state, kind, size);
  if (list.empty()) return;
  const std::vector<int> all = usable_processors();
  if (all.size() < 2) {
    state.SkipWithError("skipped: needs at least two processors");
    return;
  }
  const auto half = all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2);
  against_reference(state, list, static_cast<int>(half - all.begin()), "P",
                    {{all.begin(), half}, {}}, {half, all.end()});
}

}  // namespace

int main(int argc, char** argv) {
  const Size sizes[] = {{20000, 256}, {80000, 360}};
  const char* kinds[] = {"sinusoid", "breakout", "filter"};
  const auto least = [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  };
  const auto settings = [&least](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1)->ComputeStatistics("min", least);
  };
  const std::pair<Load, const char*> loads[] = {
      {Load::None, ""}, {Load::Before, "/busy"}, {Load::After, "/busy-after"}};
  for (const auto& [load, label] : loads)
    for (const Size& size : sizes)
      for (const char* kind : kinds)
        settings(benchmark::RegisterBenchmark(
            ("whole_run/" + std::string(kind) + "/" + size.name() + label).c_str(), whole_run,
            std::string(kind), size, load));
  for (const Size& size : sizes)
    for (const char* kind : kinds) {
      const std::string name = "whole_run/" + std::string(kind) + "/" + size.name();
      settings(benchmark::RegisterBenchmark((name + "/quota2").c_str(), quota_run,
                                            std::string(kind), size));
      settings(benchmark::RegisterBenchmark((name + "/pinned-busy").c_str(), pinned_run,
                                            std::string(kind), size));
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
