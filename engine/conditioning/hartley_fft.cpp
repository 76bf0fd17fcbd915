/*
 * Checks a line's length and room, rebuilds the shared Hartley tables and their per-stage copies
 * whenever a new length is asked for, then passes the line to the shared transform through a view
 * of those tables. Only HARTLEY_FFT writes the tables. The other three entry points refuse any N
 * but the built one and only read them, so HARTLEY_FFT must run for N before they are called.
 */
#include "engine/conditioning/hartley_fft.h"

#include <cmath>

#include "common/power_of_two.h"
#include "common/rounding.h"
#include "engine/conditioning/fht_core.h"
#include "engine/conditioning/fht_core_lanes.h"
#include "engine/modules/module_variables.h"

namespace corvanta {

namespace {

bool usable(int32_t N, std::span<std::complex<float>> DATA) {
  return is_transform_length(N, kHartleyMaxLength) && DATA.size() >= size_t(N);
}

FhtTableView view(const EngineState& S) {
  return {S.HARTLEY_NSQ, MODULE_HARTLEY_mp_A9, MODULE_HARTLEY_mp_T9, MODULE_HARTLEY_mp_S9,
          &S.hartley_stages};
}

}  // namespace

void HARTLEY_FFT(EngineState& S, int32_t N, std::span<std::complex<float>> DATA, int32_t MODE) {
  if (!usable(N, DATA)) return;
  if (S.HARTLEY_BUILT_N != N) {
    // Filled in place; entries past this length keep an earlier build's
    // values and are never read.
    const int32_t L = log2_nearest(N);
    fill_fht_powers(L, MODULE_HARTLEY_mp_M9);
    if (N >= 8) {
      // N = 8 gets rotations but no H9, since that needs N >= 16. With L = 4 (N = 16), NSQ takes
      // powers entry 2 and the bit reversal covers 4 - 2 = 2 bits. With L = 5, it takes entry 2
      // and covers 3 bits.
      const double h = fill_fht_rotations(N, L, MODULE_HARTLEY_mp_S9, MODULE_HARTLEY_mp_T9);
      if (N >= 16) MODULE_HARTLEY_mp_H9 = h;
      MODULE_HARTLEY_mp_C9 = 1;
    }
    if (L >= 4) {
      S.HARTLEY_NSQ = MODULE_HARTLEY_mp_M9[L / 2];
      fill_fht_bitrev(L - L / 2, MODULE_HARTLEY_mp_A9);
    }
    // No length is built until its stage tables are.
    S.HARTLEY_BUILT_N = 0;
    fill_fht_stages(N, view(S), S.hartley_stages);
    S.HARTLEY_BUILT_N = N;
  }
  // N is a power of two here, so log2_nearest gives its exact exponent.
  fht_transform_line(view(S), N, log2_nearest(N), DATA, MODE);
}

bool HARTLEY_TRANSFORM(const EngineState& S, int32_t N, std::span<std::complex<float>> DATA,
                       int32_t MODE, FhtLineWork* work) {
  // Tables built for another length would give a wrong line; leave it as it is.
  if (!usable(N, DATA) || N != S.HARTLEY_BUILT_N) return false;
  fht_transform_line(view(S), N, log2_nearest(N), DATA, MODE, work);
  return true;
}

bool hartley_transform_lines(const EngineState& S, int32_t N,
                             std::span<std::complex<float>* const> lines, int32_t MODE,
                             FhtLineWork* work) {
  // Only the length and the build are checked here, so each pointer must reach N values.
  if (!is_transform_length(N, kHartleyMaxLength) || N != S.HARTLEY_BUILT_N) return false;
  fht_transform_lines(view(S), N, log2_nearest(N), lines, MODE, work);
  return true;
}

bool hartley_core_lanes(const EngineState& S, int32_t N, const float* in, float* out,
                        FhtLineWork* work) {
  // The lanes core also needs N of at least kEightLinesMinLength.
  if (!is_transform_length(N, kHartleyMaxLength) || N != S.HARTLEY_BUILT_N ||
      N < kEightLinesMinLength)
    return false;
  fht_hartley_lanes(view(S), N, in, out, work);
  return true;
}

}  // namespace corvanta
