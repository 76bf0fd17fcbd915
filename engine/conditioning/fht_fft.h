#pragma once
// Transform along depth: fast Hartley transform over the MODULE_FHT tables,
// which are allocated for one length at a time and rebuilt when a call asks
// for another length. MODE contract (n, k = 0..N-1, scale 1/sqrt(N)):
//   -3 forward transform of the imaginary parts taken as i*y
//   -2 complex forward      -1 real forward (real parts in, full spectrum out)
//    1 Hermitian inverse into real parts (Re - Im of each value in)
//    2 complex inverse       0 or anything else: DATA unchanged
// Every mode still brings the tables to length N.

#include <complex>
#include <cstdint>
#include <span>

#include "engine/modules/engine_state.h"

namespace corvanta {

class FhtLineWork;  // work kept by a thread for many lines (fht_core.h)

// Longest depth line: the tables are allocated, so only int32 indexing bounds it.
inline constexpr int32_t kFhtMaxLength = 1 << 30;

// N a power of two from 4 to kFhtMaxLength with at least N values in DATA;
// any other call leaves DATA and the tables as they are. Safe inside parallel
// loops only when the tables are already built for N: such a call writes
// nothing but DATA (and `work`, the calling thread's own when given). Throws
// std::bad_alloc when the tables or the work lines cannot be obtained.
void FHT_FFT(EngineState& S, int32_t N, int32_t LMAX, std::span<std::complex<float>> DATA,
             int32_t MODE, FhtLineWork* work = nullptr);

// FHT_FFT on every line, each N values from its pointer: the same bytes as
// one call per line, several lines at a time. Tables as FHT_FFT.
void fht_fft_lines(EngineState& S, int32_t N, std::span<std::complex<float>* const> lines,
                   int32_t MODE, FhtLineWork* work = nullptr);

// Table preparation for length N: nothing when built for N, otherwise the
// held tables are released and rebuilt. Throws std::bad_alloc when they
// cannot be allocated, leaving none held and FHT_BUILT_N at 0.
void prepare_fht_tables(EngineState& S, int32_t N);

// Releases whichever tables are held; nothing is built afterwards.
void release_fht_tables(EngineState& S);

// Allocate and fill M9, S9 and T9 (L = log2 N), and the bit-reversal table A9
// with FHT_NSQ; false when an array cannot be allocated or is still held.
[[nodiscard]] bool FHT_TABLES(int32_t N, int32_t L);
[[nodiscard]] bool FHT_BITREV_TABLE(EngineState& S, int32_t L);

}  // namespace corvanta
