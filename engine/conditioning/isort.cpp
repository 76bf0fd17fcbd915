#include "engine/conditioning/isort.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/fortran_format.h"

namespace corvanta {

void ISORT(int32_t N, std::span<const float> A, std::span<int32_t> INDEX, int32_t& IERR,
           RunListing& LOUT) {
  if (N <= 0) return;
  const auto n = static_cast<size_t>(N);
  std::iota(INDEX.begin(), INDEX.begin() + N, 1);
  if (N < 2) return;
  auto value = [&](int32_t i) { return A[size_t(i - 1)]; };

  // Exchange passes that swap neighbours only when the later value is
  // strictly greater are a stable descending sort; a merge sort gives the
  // same permutation in n log n whenever every value is ordered.
  if (std::none_of(A.begin(), A.begin() + N, [](float v) { return std::isnan(v); })) {
    std::stable_sort(INDEX.begin(), INDEX.begin() + N,
                     [&](int32_t a, int32_t b) { return value(a) > value(b); });
    return;
  }
  for (int32_t pass = 1; pass <= N + 1; ++pass) {
    bool exchanged = false;
    for (size_t k = 0; k + 1 < n; ++k) {
      if (value(INDEX[k + 1]) > value(INDEX[k])) {
        std::swap(INDEX[k], INDEX[k + 1]);
        exchanged = true;
      }
    }
    if (!exchanged) return;
  }
  IERR = 14;
  LOUT.empty();
  LOUT.empty();
  LOUT.line(" ***" + format_i(N + 1, 6) + " CYCLES INSUFFICIENT: SUBR. ISORT ***");
  LOUT.ff("*** IERR=14 ***");
}

}  // namespace corvanta
