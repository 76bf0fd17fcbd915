// Placeholders until the transforms and the scan spectrum are built.
#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/hartley_fft.h"
#include "engine/conditioning/tv_spect.h"
#include "engine/modules/error_codes.h"

namespace corvanta {

void FHT_FFT(EngineState&, int32_t, int32_t, std::span<std::complex<float>>, int32_t) {}
void prepare_fht_tables(EngineState&, int32_t) {}
void FHT_TABLES(int32_t, int32_t) {}
void FHT_BITREV_TABLE(EngineState&, int32_t) {}
void HARTLEY_FFT(EngineState&, int32_t, std::span<std::complex<float>>, int32_t) {}
void HARTLEY_TRANSFORM(const EngineState&, int32_t, std::span<std::complex<float>>, int32_t) {}

void TV_SPECT(EngineState& S, int32_t, int32_t, int32_t, int32_t, int32_t, std::span<const float>,
              int32_t, int32_t& IERR) {
  raise_own_error(S.listing, kErrStageMissing, "TV_SPECT", IERR);
}

}  // namespace corvanta
