#pragma once
// Complex work lines of the template routines' parallel loops. An exception
// must never leave a parallel region, so a line that cannot be obtained is
// flagged instead; the caller reports it after the loop.

#include <atomic>
#include <complex>
#include <cstddef>
#include <vector>

namespace corvanta {

using WorkLine = std::vector<std::complex<float>>;

// A zeroed line of n values, or an empty one with `failed` set.
inline WorkLine obtain_work_line(size_t n, std::atomic<bool>& failed) {
  try {
    return WorkLine(n);
  } catch (...) {
    failed = true;
    return {};
  }
}

}  // namespace corvanta
