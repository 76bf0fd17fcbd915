#pragma once
// A small working grid for the peak searches, set up the way the entry and
// the response stage leave it: engine state, the two response stores, a
// source image (columns 1..LX, depth tails of `tail` rows) and an open picks
// file with its header, all in a fresh temporary folder.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/modules/engine_state.h"
#include "engine/modules/module_arrays.h"
#include "engine/modules/module_variables.h"
#include "engine/modules/run_listing.h"
#include "engine/picking/picks_file.h"
#include "tests/engine/picking/search_state.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {

class SearchGrid {
 public:
  SearchGrid(int32_t lx, int32_t data_rows, int32_t tail, float dy = 0.005f)
      : LX(lx), NBDATA(data_rows + 2 * tail), JDIM(data_rows + 2 * tail) {
    listing.open("CORVANTA17.OUT");
    set_search_state(S, lx, tail + 1, tail + data_rows, JDIM, dy);
    const size_t cells = size_t(JDIM) * size_t(lx);
    if (!allocate_module_array(MODULE_RSTORE_mp_RSTORE, cells) ||
        !allocate_module_array(MODULE_TSTORE_mp_TSTORE, cells))
      std::abort();
    src.assign(size_t(NBDATA) * size_t(lx), 0.0f);
    picks = std::fopen(kPicksFileName, "w+b");
    PicksKind kind{{'#', 'S', 'I', 'N', 'U', 'S', 'O', 'I', 'D', '#'}, 2, 1.0f};
    write_picks_header(picks, kind, PicksGrid{1, 0.0f, 1.0f, 0.01f, dy, S.JSS, S.JFF, lx});
  }
  ~SearchGrid() {
    std::fclose(picks);
    release_module_array(MODULE_RSTORE_mp_RSTORE);
    release_module_array(MODULE_TSTORE_mp_TSTORE);
    release_module_array(MODULE_BLANKED_ZONES_mp_JBLANKU);
    release_module_array(MODULE_BLANKED_ZONES_mp_JBLANKL);
    MODULE_BLANKED_ZONES_mp_NBLANKED = 0;
  }
  SearchGrid(const SearchGrid&) = delete;
  SearchGrid& operator=(const SearchGrid&) = delete;

  float& R(int32_t row, int32_t col) {
    return MODULE_RSTORE_mp_RSTORE[size_t(col - 1) * size_t(JDIM) + size_t(row - 1)];
  }
  float& px(int32_t col, int32_t row) { return src[size_t(row - 1) * size_t(LX) + size_t(col - 1)]; }
  // The response stage leaves TSTORE a copy of RSTORE.
  void copy_response() {
    std::copy(MODULE_RSTORE_mp_RSTORE, MODULE_RSTORE_mp_RSTORE + size_t(JDIM) * size_t(LX),
              MODULE_TSTORE_mp_TSTORE);
  }
  void blank(const std::vector<std::pair<int32_t, int32_t>>& intervals) {
    const size_t n = intervals.size();
    if (!allocate_module_array(MODULE_BLANKED_ZONES_mp_JBLANKU, n) ||
        !allocate_module_array(MODULE_BLANKED_ZONES_mp_JBLANKL, n))
      std::abort();
    for (size_t m = 0; m < n; ++m) {
      MODULE_BLANKED_ZONES_mp_JBLANKU[m] = intervals[m].first;
      MODULE_BLANKED_ZONES_mp_JBLANKL[m] = intervals[m].second;
    }
    MODULE_BLANKED_ZONES_mp_NBLANKED = static_cast<int32_t>(n);
  }
  std::vector<PickRecord> records() {
    std::vector<PickRecord> recs;
    if (!read_pick_records(picks, recs)) recs.assign(1, PickRecord{-1.0f, -1, -1, 0, 0, 0, -1, 0});
    return recs;
  }
  std::string file_bytes() {
    std::fflush(picks);
    return read_file(kPicksFileName);
  }
  std::vector<std::string> listing_lines() {
    listing.close();
    return read_lines("CORVANTA17.OUT");
  }

  TempDir dir;
  RunListing listing;
  EngineState S{listing};
  int32_t LX;
  int32_t NBDATA;
  int32_t JDIM;
  std::vector<float> src;
  std::FILE* picks = nullptr;
};

// Row offset, in whole rows, of a sinusoid of half-height `a` rows at column
// offset p of LX, worked out in double precision.
inline int32_t trace_row_offset(double a, int32_t p, int32_t LX) {
  return static_cast<int32_t>(std::lround(a * std::sin(2.0 * M_PI * p / LX)));
}

// The core angle whose sinusoid on a hole of diameter `bdiam` is `a` rows of
// `dy` high, in degrees.
inline float core_angle_for(double a, double bdiam, double dy) {
  return static_cast<float>(std::atan(0.5 * bdiam / (a * dy)) * 180.0 / M_PI);
}

}  // namespace corvanta::testing
