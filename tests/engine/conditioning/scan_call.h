#pragma once
// READ_SCAN called the way the entry routine calls it, on an image held in
// memory, with its listing written to a fresh folder.

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/conditioning/fht_fft.h"
#include "engine/conditioning/read_scan.h"
#include "engine/modules/engine_state.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/module_variables.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {

struct ScanCall {
  // NDEPTH data rows of `width` samples between `offset` filler rows above
  // and below, depths ZTOP + (r-1)*dy, a 0.2 m hole, filter run (IB 2).
  // Rows are max(width, 256) values long unless `nbcol` says otherwise.
  ScanCall(int32_t ndepth, int32_t width, int32_t offset = 200, float dy = 0.0025f,
           float ztop = 1000.0f, int32_t nbcol = 0)
      : NCOL(width), NDEPTH(ndepth), offset(offset) {
    ZTOP = ztop;
    ZBOT = ztop + static_cast<float>(ndepth - 1) * dy;
    fSmpRate = dy;
    NBDATA = ndepth + 2 * offset;
    NBCOL = nbcol > 0 ? nbcol : std::max(width, 256);
    image.assign(size_t(NBDATA) * size_t(NBCOL), -999.0f);
  }
  ~ScanCall() { release_engine_arrays(); }

  float& data(int32_t col, int32_t row) {
    return image[size_t(offset + row - 1) * size_t(NBCOL) + size_t(col - 1)];
  }
  // Cell (col, row) of the image, rows counted from 1 at its top.
  float cell(int32_t col, int32_t row) const {
    return image[size_t(row - 1) * size_t(NBCOL) + size_t(col - 1)];
  }
  void fill_noise(uint64_t seed, float amplitude = 100.0f) {
    uint64_t s = seed;
    for (int32_t r = 1; r <= NDEPTH; ++r)
      for (int32_t c = 1; c <= NCOL; ++c) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        data(c, r) = amplitude * (static_cast<float>(s >> 40) / 8388608.0f - 1.0f);
      }
  }

  void run() {
    release_engine_arrays();
    RunListing listing;
    listing.open("CORVANTA17.OUT");
    EngineState S(listing);
    S.ZTOP = ZTOP;
    S.ZBOT = ZBOT;
    S.DY = fSmpRate;
    S.NTAILY = offset / 2;
    MODULE_PARAMETERS_mp_NY = 0;
    READ_SCAN(S, BDIAM, NTOTX, NTOTY, ISEQ, NCOL, 0, NBX, VMIN, 0, 0, 1.0f, IB, WIN_B, AZRANGE,
              NBDATA, NBCOL, image, NDEPTH, WC_DUMMY, IERR);
    state = S;
    listing.close();
    lines = read_lines("CORVANTA17.OUT");
  }

  static void release_engine_arrays() {
    release_module_array(MODULE_SCANSPEC_mp_V_SPEC);
    release_module_array(MODULE_DECLARE_1D_SCAN_ARRAY_mp_IV);
    RunListing none;
    EngineState S(none);
    release_fht_tables(S);
  }

  // Index of the first listing line equal to `text`, or -1.
  int find(const std::string& text) const {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return int(i);
    return -1;
  }
  // The last n listing lines.
  std::vector<std::string> tail(size_t n) const {
    return std::vector<std::string>(lines.end() - std::ptrdiff_t(std::min(n, lines.size())),
                                    lines.end());
  }

  struct Grid {  // the engine state READ_SCAN leaves, copied out
    float DX = 0, DY = 0;
    int32_t NTAILY = 0, IS = 0, IF = 0, JSS = 0, JFF = 0;
    Grid& operator=(const EngineState& S) {
      DX = S.DX, DY = S.DY, NTAILY = S.NTAILY, IS = S.IS, IF = S.IF, JSS = S.JSS, JFF = S.JFF;
      return *this;
    }
  };

  TempDir dir;
  float BDIAM = 0.2f;
  int32_t NTOTX = 0, NTOTY = 0, ISEQ = 3, NCOL, NBX = 0;
  float VMIN = 0.0f;
  int32_t IB = 2;
  float WIN_B = 1.0f;
  float AZRANGE = 360.0f;
  int32_t NBDATA, NBCOL;
  std::vector<float> image;
  int32_t NDEPTH;
  float WC_DUMMY = -999.0f;
  int32_t IERR = 0;
  int32_t offset;
  float ZTOP, ZBOT, fSmpRate;
  Grid state;
  std::vector<std::string> lines;
};

// Runs `body` with `n` threads, restoring the team size afterwards.
template <class F>
void with_threads(int n, F&& body) {
  const int before = omp_get_max_threads();
  omp_set_num_threads(n);
  body();
  omp_set_num_threads(before);
}

}  // namespace corvanta::testing
