/*
 * Holds the Hartley transform tables in module arrays built for one length at a time and runs the
 * line kernels over them. prepare_fht_tables compares N with FHT_BUILT_N, and when they differ it
 * releases every table, then rebuilds M9, S9, T9, A9 and the stage tables. FHT_FFT and
 * fht_fft_lines call it before handing a table view to the kernels. FHT_BITREV_TABLE reads M9, so
 * FHT_TABLES must run first.
 */
#include "engine/conditioning/fht_fft.h"

#include <cmath>
#include <new>

#include "common/rounding.h"
#include "engine/conditioning/fht_core.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/module_variables.h"

namespace corvanta {

namespace {

// Rounds ln N / ln 2 to the nearest integer, which absorbs float error: N = 64 gives 6.0 and so 6.
int32_t fht_log2(int32_t N) { return nint_sat(std::log(static_cast<float>(N)) / 0.6931472f); }

FhtTableView view(const EngineState& S) {
  return {S.FHT_NSQ, MODULE_FHT_mp_A9, MODULE_FHT_mp_T9, MODULE_FHT_mp_S9, &S.fht_stages};
}

}  // namespace

bool FHT_TABLES(int32_t N, int32_t L) {
  // For N = 64 this gives 17 entries each for S9 and T9.
  const size_t entries = size_t(N / 4) + 1;
  if (!allocate_module_array(MODULE_FHT_mp_M9, size_t(L) + 1)) return false;
  if (!allocate_module_array(MODULE_FHT_mp_S9, entries)) return false;
  if (!allocate_module_array(MODULE_FHT_mp_T9, entries)) return false;
  fill_fht_powers(L, MODULE_FHT_mp_M9);
  if (N >= 8) {
    fill_fht_rotations(N, L, MODULE_FHT_mp_S9, MODULE_FHT_mp_T9);
    MODULE_FHT_mp_C9 = 1;
  }
  return true;
}

bool FHT_BITREV_TABLE(EngineState& S, int32_t L) {
  if (MODULE_FHT_mp_M9 == nullptr) return false;
  // L is split into g = floor(L/2) and r = L - g, so L = 7 gives g = 3 and r = 4.
  const int32_t g = L / 2;
  const int32_t r = L - g;
  S.FHT_NSQ = MODULE_FHT_mp_M9[g];
  if (!allocate_module_array(MODULE_FHT_mp_A9, size_t(MODULE_FHT_mp_M9[r]))) return false;
  fill_fht_bitrev(r, MODULE_FHT_mp_A9);
  return true;
}

void release_fht_tables(EngineState& S) {
  release_module_array(MODULE_FHT_mp_M9);
  release_module_array(MODULE_FHT_mp_S9);
  release_module_array(MODULE_FHT_mp_T9);
  release_module_array(MODULE_FHT_mp_A9);
  // A built-for length must never outlive its tables.
  S.FHT_BUILT_N = 0;
  S.FHT_NSQ = 0;
  S.fht_stages = TransformStages{};
}

void prepare_fht_tables(EngineState& S, int32_t N) {
  if (!is_transform_length(N, kFhtMaxLength)) return;
  if (S.FHT_BUILT_N == N && MODULE_FHT_mp_M9 != nullptr) return;
  release_fht_tables(S);
  const int32_t L = fht_log2(N);
  // The bit-reversal table is built only from L = 4 on, that is from N = 16.
  if (!FHT_TABLES(N, L) || (L >= 4 && !FHT_BITREV_TABLE(S, L))) {
    release_fht_tables(S);
    throw std::bad_alloc();
  }
  try {
    fill_fht_stages(N, view(S), S.fht_stages);
  } catch (const std::bad_alloc&) {
    release_fht_tables(S);
    throw;
  }
  // This is set only after every step has succeeded, so a throw leaves it at 0.
  S.FHT_BUILT_N = N;
}

void FHT_FFT(EngineState& S, int32_t N, [[maybe_unused]] int32_t LMAX,
             std::span<std::complex<float>> DATA, int32_t MODE, FhtLineWork* work) {
  if (!is_transform_length(N, kFhtMaxLength) || DATA.size() < size_t(N)) return;
  prepare_fht_tables(S, N);
  fht_transform_line(view(S), N, fht_log2(N), DATA, MODE, work);
}

void fht_fft_lines(EngineState& S, int32_t N, std::span<std::complex<float>* const> lines,
                   int32_t MODE, FhtLineWork* work) {
  if (!is_transform_length(N, kFhtMaxLength)) return;
  prepare_fht_tables(S, N);
  fht_transform_lines(view(S), N, fht_log2(N), lines, MODE, work);
}

}  // namespace corvanta
