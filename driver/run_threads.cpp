#include "driver/run_threads.h"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/free_form_reader.h"

namespace corvanta {

int64_t running_tasks(std::string_view stat) {
  constexpr std::string_view kKey = "procs_running ";
  for (size_t at = 0; at < stat.size();) {
    const size_t end = std::min(stat.find('\n', at), stat.size());
    const std::string_view line = stat.substr(at, end - at);
    if (line.substr(0, kKey.size()) == kKey) {
      std::string_view number = line.substr(kKey.size());
      while (!number.empty() && (number.back() == ' ' || number.back() == '\r'))
        number.remove_suffix(1);
      int32_t n = 0;
      return parse_int32(number, n) && n >= 0 ? n : -1;
    }
    at = end + 1;
  }
  return -1;
}

int32_t threads_left(int32_t usable, int64_t others) {
  if (usable < 1) return 1;
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{usable} - std::max<int64_t>(others, 0),
                                                  1, usable));
}

namespace {

// The statistics text, empty when it cannot be read.
std::string system_statistics() {
  std::string text;
  std::FILE* f = std::fopen("/proc/stat", "r");
  if (f == nullptr) return text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

}  // namespace

void set_run_threads() {
  if (std::getenv("OMP_NUM_THREADS") != nullptr) return;
  const int32_t usable = omp_get_num_procs();
  int64_t fewest = -1;
  for (int look = 0; look < 4; ++look) {
    if (look > 0) std::this_thread::sleep_for(std::chrono::microseconds(250));
    const int64_t n = running_tasks(system_statistics());
    if (n < 0) {
      fewest = -1;
      break;
    }
    fewest = fewest < 0 ? n : std::min(fewest, n);
  }
  // This thread is one of the running tasks.
  omp_set_num_threads(fewest < 0 ? usable : threads_left(usable, fewest - 1));
}

}  // namespace corvanta
