#pragma once
// Transforms along azimuth over the fixed MODULE_HARTLEY tables, with the
// MODE contract of FHT_FFT. HARTLEY_FFT builds the tables when they are built
// for another length; HARTLEY_TRANSFORM only reads them, touches no shared
// state and is the one called inside parallel loops.

#include <complex>
#include <cstdint>
#include <span>

#include "engine/modules/engine_state.h"

namespace corvanta {

void HARTLEY_FFT(EngineState& S, int32_t N, std::span<std::complex<float>> DATA, int32_t MODE);
void HARTLEY_TRANSFORM(const EngineState& S, int32_t N, std::span<std::complex<float>> DATA,
                       int32_t MODE);

}  // namespace corvanta
