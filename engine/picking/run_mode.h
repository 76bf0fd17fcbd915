#pragma once
// The run code ISEQ and the settings it implies for one run.

#include <cstdint>

#include "engine/modules/run_listing.h"
#include "engine/modules/scan_run_params.h"

namespace corvanta {

struct RunMode {
  int32_t IB = 0;       // background option
  float WIN_B = 0.0f;   // background window, m
  int32_t IND = 0;      // operator after the filter
  int32_t ITYP = 0;     // filter type
  float STRIKE = 0.0f;  // strike of the notch, deg
  float HASTR = 0.0f;   // half-amplitude strike, deg
  float WHEAD = 0.0f;   // high-cut cut-off wavelength
  float WSHLD = 0.0f;   // high-cut shoulder wavelength
  float CA_MIN = 0.0f;  // trial range
  float CA_MAX = 0.0f;
  float CA_INC = 0.0f;
};

// Run codes the engine knows: 1 and -1 picking, 2 event ranking only,
// 3 and above filtering.
inline bool is_known_run_code(int32_t iseq) { return iseq == 1 || iseq == -1 || iseq >= 2; }

// Title and underline of the run mode; null title for unknown codes.
const char* run_title(int32_t iseq);
const char* run_title_underline(int32_t iseq);

// Fills the settings of a known run code other than 2 (whose background
// settings come from the picks file) and writes the decode lines of run
// codes 6 and above to the listing.
RunMode decode_run_code(const ScanRunParams& params, RunListing& listing);

}  // namespace corvanta
