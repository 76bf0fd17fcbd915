// Placeholders until the transforms are built.
#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/hartley_fft.h"

namespace corvanta {

void FHT_FFT(EngineState&, int32_t, int32_t, std::span<std::complex<float>>, int32_t) {}
void prepare_fht_tables(EngineState&, int32_t) {}
void FHT_TABLES(int32_t, int32_t) {}
void FHT_BITREV_TABLE(EngineState&, int32_t) {}
void HARTLEY_FFT(EngineState&, int32_t, std::span<std::complex<float>>, int32_t) {}
void HARTLEY_TRANSFORM(const EngineState&, int32_t, std::span<std::complex<float>>, int32_t) {}

}  // namespace corvanta
