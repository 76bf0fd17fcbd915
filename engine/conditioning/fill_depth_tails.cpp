// Depth tails: the rows above and below the data receive mirror images of
// the data rows next to them, tapered from 1 at the data to 0.001 at the
// outermost row, so that the depth transforms see no step at the ends.

#include <cmath>
#include <vector>

#include "engine/conditioning/read_scan_stages.h"

namespace corvanta {

void fill_depth_tails(const DataRows& rows, int32_t LX, float GRADY, int32_t& IYMIN,
                      int32_t& IYMAX) {
  const int32_t NTAILY = rows.NTAILY;
  if (NTAILY <= 0) return;
  // Every tail row is found by its position: normalised data may take any
  // value, the null value included, so values cannot tell data from filler.
  std::vector<float> taper(static_cast<size_t>(NTAILY));
  for (int32_t k = 1; k <= NTAILY; ++k) {
    const float t = static_cast<float>(k - 1) * GRADY;
    taper[size_t(k - 1)] = std::exp(-6.9077554f * (t * t));
  }
  auto grid_row = [&](int32_t w) {
    return rows.image.subspan(size_t(w - 1) * size_t(rows.NBCOL), size_t(LX));
  };
  const int32_t first = NTAILY + 1;            // first data row
  const int32_t last = NTAILY + rows.NDEPTH;   // last data row
  for (int32_t k = 1; k <= NTAILY; ++k) {
    const float f = taper[size_t(k - 1)];
    const auto up_src = grid_row(first + k), up_dst = grid_row(first - k);
    const auto down_src = grid_row(last - k), down_dst = grid_row(last + k);
    for (int32_t j = 0; j < LX; ++j) {
      up_dst[size_t(j)] = up_src[size_t(j)] * f;
      down_dst[size_t(j)] = down_src[size_t(j)] * f;
    }
  }
  IYMIN = first - NTAILY;
  IYMAX = last + NTAILY;
}

}  // namespace corvanta
