#pragma once
// Wavenumber response of the filter runs: a directional notch around a strike
// (ITYP 5), the notch with a high cut above a cut-off wavenumber (ITYP 6),
// then optionally a gradient with upward continuation (IND 2).

#include <complex>
#include <cstdint>

#include "engine/modules/run_listing.h"

namespace corvanta {

// Filter parameters of one filter run, set by DECON_1 before the first call.
struct FilterResponseState {
  float DEGREE = 0.017453292f;  // radians per degree
  float STRIKE = 0.0f;          // strike of the notch, deg
  float HASTR = 0.0f;           // half-amplitude strike, deg
  float KH = 0.0f;              // cut-off wavenumber, cycles/m
  float KS = 0.0f;              // shoulder wavenumber, cycles/m
  float CONT_HEIGHT = 0.0f;     // upward-continuation height, m
  // Sine and cosine of STRIKE, taken once per run rather than once per value.
  float SIN_STRIKE = 0.0f;
  float COS_STRIKE = 1.0f;
};

// Stores STRIKE and HASTR together with the sine and cosine of STRIKE.
void set_filter_strike(FilterResponseState& F, float STRIKE, float HASTR);

// True when the notch of ITYP 5 or 6 cannot be built: strike and
// half-amplitude strike closer than 0.001 degree.
bool strike_parameters_refused(const FilterResponseState& F, int32_t ITYP);

// The four listing lines of the refusal; IERR := 8.
void refuse_strike_parameters(RunListing& listing, int32_t& IERR);

// Multiplies V by the response at wavenumber (kx, ky), cycles per metre.
// On refusal V is left unchanged, the listing gets its lines and IERR is 8;
// otherwise IERR is not touched. Keeps no state between calls.
void FILTER_RESPONSE(const FilterResponseState& F, float kx, float ky, std::complex<float>& V,
                     int32_t IND, int32_t ITYP, int32_t& IERR, RunListing& listing);

}  // namespace corvanta
