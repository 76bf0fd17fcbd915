// Normalisation: one constant for the whole image, from the spread of the
// row means, brings the amplitudes to about -500..500.

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "common/fortran_format.h"
#include "common/parallel_range.h"
#include "engine/conditioning/read_scan_stages.h"

namespace corvanta {

void normalise_scan(EngineState& S, const DataRows& rows, int32_t NX, int32_t NY, int32_t& IERR) {
  RunListing& out = S.listing;
  const float ndepth = static_cast<float>(rows.NDEPTH);
  // The row means come from the rows in parallel.
  std::vector<float> means(size_t(rows.NDEPTH));
  const bool summed = parallel_range(1, rows.NDEPTH, [&](int32_t r) {
    // After the background removal every sample of the width is data, so
    // no value is left out, whatever it happens to be.
    float sum = 0.0f;
    for (const float v : rows.row(r)) sum += v;
    means[size_t(r - 1)] = sum / static_cast<float>(rows.width);
  });
  if (!summed) throw std::bad_alloc();
  // Sums of m*m/NDEPTH over the non-negative and the non-positive row means,
  // in row order; a mean of 0 counts in both.
  float pos_sum = 0.0f, neg_sum = 0.0f;
  int32_t NPOS = 0, NNEG = 0;
  float SLAV_MAX = -1e10f, SLAV_MIN = 1e10f;
  for (const float m : means) {
    if (m >= 0.0f) {
      pos_sum += m * m / ndepth;
      ++NPOS;
    }
    if (m <= 0.0f) {
      neg_sum += m * m / ndepth;
      ++NNEG;
    }
    SLAV_MAX = std::max(SLAV_MAX, m);
    SLAV_MIN = std::min(SLAV_MIN, m);
  }
  // Root mean squares with the divisor count - 1.
  auto rms = [&](float sum, int32_t count) {
    return count < 2 ? 0.0f : std::sqrt(sum * (ndepth / static_cast<float>(count - 1)));
  };
  const float SDP = rms(pos_sum, NPOS);
  const float SDN = rms(neg_sum, NNEG);
  out.ff("NPOS=", NPOS, "  SDP=", SDP, "  NNEG=", NNEG, "  SDN=", SDN);
  out.ff("SLAV_MAX=", SLAV_MAX, "  SLAV_MIN=", SLAV_MIN);

  const float A = std::min(std::max(std::fabs(SLAV_MIN), SLAV_MAX), 12.0f * std::max(SDP, SDN));
  // A constant that is not finite is as unusable as one out of range.
  if (!(std::isfinite(A) && std::fabs(std::log10(A + 0.0000009f)) < 6.0f)) {
    out.blank();
    out.ff("READ_SCAN:  Error #26");
    out.ff("**** WARNING: max. amplitude of scan =", A);
    out.ff("      too large or small to be accepted as normalisation constant");
    out.ff("     Data not normalised to range (-500,+500)");
    IERR = 26;
    return;
  }
  const float NORM = A / 500.0f;
  const bool scaled = parallel_range(1, NY, [&](int32_t r) {
    for (float& v : rows.row(r)) v /= NORM;
  });
  if (!scaled) throw std::bad_alloc();
  out.line(" NX =" + format_i(NX, 5) + "  NY =" + format_i(NY, 7) + "  NORM=" +
           format_e(NORM, 13, 6) + "  SDSLAV=" + format_e(std::max(SDP, SDN), 13, 6));
  out.blank();
  out.ff("Data have been normalised");
}

}  // namespace corvanta
