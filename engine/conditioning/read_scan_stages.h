#pragma once
// The stages of READ_SCAN after the grid checks, each working in place on
// the data rows of SrcImage.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/modules/engine_state.h"
#include "engine/modules/run_listing.h"

namespace corvanta {

// Data row r (1..NDEPTH) of the image is SrcImage row NTAILY + r; each holds
// `width` input samples at its start.
struct DataRows {
  std::span<float> image;
  int32_t NBCOL = 0;
  int32_t NTAILY = 0;
  int32_t NDEPTH = 0;
  int32_t width = 0;

  std::span<float> row(int32_t r, int32_t count) const {
    return image.subspan(size_t(NTAILY + r - 1) * size_t(NBCOL), size_t(count));
  }
  std::span<float> row(int32_t r) const { return row(r, width); }
};

// Level of every data row: the median of its samples, WC_DUMMY for a row
// without any. The body of the parallel row loop, called once per thread of
// the team. Returns false when the thread's work line cannot be obtained.
bool ROW_BACKGROUND(const DataRows& rows, float WC_DUMMY, std::span<float> levels);

// Row levels and background subtraction. IB 2: the running median of the
// row levels over 2h+1 rows along depth, h from WIN_B/DY. IB 4: the running
// median of each row over 2h+1 columns along azimuth, wrapping after
// `full_turn` columns, h from WIN_B/DX_in. Afterwards no sample within the
// data width is missing: missing samples are 0.0.
void remove_background(EngineState& S, const DataRows& rows, int32_t IB, float WIN_B,
                       float DX_in, int32_t full_turn, float WC_DUMMY, int32_t& IERR);

// Scales the data rows so that the row means fall in about -500..500;
// IERR 26 when no usable scale exists.
void normalise_scan(EngineState& S, const DataRows& rows, int32_t NX, int32_t NY, int32_t& IERR);

// Resamples every data row from `width` samples spaced DX_in onto LX grid
// columns over the whole circumference (columns above NCOL are 0.0). Leaves
// the smallest value in VMIN and the first and last data rows in IYMIN and
// IYMAX.
void resample_rows(EngineState& S, const DataRows& rows, float BDIAM, float DX_in, int32_t LX,
                   int32_t NCOL, int32_t ISEQ, float& VMIN, int32_t& IYMIN, int32_t& IYMAX);

// Depth tails of NTAILY rows above and below the data rows, tapered mirror
// images of the data; GRADY is the taper step. IYMIN and IYMAX become the
// first and last rows of the grid.
void fill_depth_tails(const DataRows& rows, int32_t LX, float GRADY, int32_t& IYMIN,
                      int32_t& IYMAX);

}  // namespace corvanta
