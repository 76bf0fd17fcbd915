#pragma once
// Transforms along azimuth over the fixed MODULE_HARTLEY tables, with the
// MODE contract of FHT_FFT. HARTLEY_FFT builds the tables when they are built
// for another length; HARTLEY_TRANSFORM only reads them, touches no shared
// state and is the one called inside parallel loops.

#include <complex>
#include <cstdint>
#include <span>

#include "engine/modules/engine_state.h"
#include "engine/modules/module_variables.h"

namespace corvanta {

class FhtLineWork;  // work kept by a thread for many lines (fht_core.h)

// Longest line the fixed tables hold: N/4 + 1 sine and tangent entries.
inline constexpr int32_t kHartleyMaxLength = 4 * (kHartleyTableLength - 1);

// N a power of two from 4 to kHartleyMaxLength with at least N values in
// DATA; any other call leaves DATA and the tables as they are. Throws
// std::bad_alloc when the per-stage copies of the tables or a long line's
// work lines cannot be had.
void HARTLEY_FFT(EngineState& S, int32_t N, std::span<std::complex<float>> DATA, int32_t MODE);

// As HARTLEY_FFT once the tables are built for N; with any other N (or none
// built) DATA is left as it is and the result is false. A long line's work
// comes from `work`, the calling thread's own kept from line to line, or
// without one from the heap for the call alone; either may throw
// std::bad_alloc.
[[nodiscard]] bool HARTLEY_TRANSFORM(const EngineState& S, int32_t N,
                                     std::span<std::complex<float>> DATA, int32_t MODE,
                                     FhtLineWork* work = nullptr);

// HARTLEY_TRANSFORM on every line, each N values from its pointer: the same
// bytes as one call per line, several lines at a time.
[[nodiscard]] bool hartley_transform_lines(const EngineState& S, int32_t N,
                                           std::span<std::complex<float>* const> lines,
                                           int32_t MODE, FhtLineWork* work = nullptr);

// The core of the transforms alone, unscaled, on eight real lines held side
// by side (value i of line j at in[8 i + j], the result likewise in out,
// which is not in), for callers that keep their lines so: of MODE 1, this
// leaves out only taking Re - Im of each value and the division by sqrt(N).
// False, with nothing written, unless the tables are built for N and N is
// 16 or more. Work as HARTLEY_TRANSFORM.
[[nodiscard]] bool hartley_core_lanes(const EngineState& S, int32_t N, const float* in,
                                      float* out, FhtLineWork* work = nullptr);

}  // namespace corvanta
