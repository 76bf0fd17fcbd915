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

// N a power of two of at least 4. Safe inside parallel loops only when the
// tables are already built for N.
void FHT_FFT(EngineState& S, int32_t N, int32_t LMAX, std::span<std::complex<float>> DATA,
             int32_t MODE);

// Table preparation for length N: nothing when built for N, otherwise the
// held tables are released and rebuilt.
void prepare_fht_tables(EngineState& S, int32_t N);

void FHT_TABLES(int32_t N, int32_t L);
void FHT_BITREV_TABLE(EngineState& S, int32_t L);

}  // namespace corvanta
