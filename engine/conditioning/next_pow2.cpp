#include "engine/conditioning/next_pow2.h"

#include <algorithm>
#include <cstdint>

#include "common/fortran_format.h"

namespace corvanta {

void NEXT_POW2(int32_t N, int32_t& L, int32_t LIMIT, int32_t& IERR, RunListing& out) {
  int64_t v = 2;  // 64 bits: the doubling may pass the int32 range before it stops
  for (;;) {
    v *= 2;
    if (v >= N && v <= LIMIT) {
      L = static_cast<int32_t>(v);
      return;
    }
    if (v >= N || v >= LIMIT) break;
  }
  L = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
  out.empty();
  out.line(" **** DATA LENGTH EXCEEDS LMAX (" + format_i(LIMIT, 7) + ")");
  out.line(" *** IERR=5 ***");
  IERR = 5;
}

}  // namespace corvanta
