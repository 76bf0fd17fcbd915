#pragma once
// Confirmation of a sinusoid candidate on the conditioned image: the trace of
// the event around the whole hole must stand out from the rows W above and
// below it by about the candidate's amplitude. A confirmed event is erased
// from the image, each trace pixel replaced by the mean of its two side rows.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "engine/modules/engine_state.h"

namespace corvanta {

// The trace columns of one confirmation, in the order of the walk around the
// hole, kept between calls so that they are allocated once.
struct SinusoidTraceWork {
  struct Column {
    int64_t P = 0;             // grid column
    float t = 0.0f;            // depth offset of the sinusoid, m
    int64_t m_lo = 0, m_hi = -1;  // rows of the band from IROW
    int32_t n = 0;             // trace pixels
    float trace_sum = 0.0f, side_sum = 0.0f;
    float B = 0.0f;            // mean of the side rows
  };
  std::vector<Column> columns;
  // The image rows the last confirmation read (none when first > last); an
  // erasure writes within them.
  int64_t first_row = std::numeric_limits<int64_t>::max();
  int64_t last_row = std::numeric_limits<int64_t>::min();
};

// Sets IACCEPT to 1 when the candidate at (ICOL, IROW) with amplitude |AMP|
// and core angle CA (degrees) is confirmed; leaves it unchanged otherwise.
// THICKW is the window thickness in metres; SINTAB(k) = sin((k-1)*2pi/LX).
// Reads the data rows JSS..JFF of S.
void CHECK_SINUSOID(const EngineState& S, int32_t ICOL, int32_t IROW, float AMP, float CA,
                    float BDIAM, float THICKW, int32_t LX, float DY, int32_t& IACCEPT, int32_t NCOL,
                    int32_t NBDATA, int32_t NBCOL, std::span<float> SCAN, int32_t PKPIK,
                    std::span<const float> SINTAB, SinusoidTraceWork& work);

// The decision of CHECK_SINUSOID alone: the image is only read, and nothing
// is erased.
bool sinusoid_confirmed(const EngineState& S, int32_t ICOL, int32_t IROW, float AMP, float CA,
                        float BDIAM, float THICKW, int32_t LX, float DY, int32_t NCOL,
                        int32_t NBDATA, int32_t NBCOL, std::span<const float> SCAN, int32_t PKPIK,
                        std::span<const float> SINTAB, SinusoidTraceWork& work);

}  // namespace corvanta
