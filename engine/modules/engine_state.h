#pragma once
// Engine state that one call of CORVANTA17 shares among its routines but that
// is not exported: the working grid's depth range and pixel sizes, its data
// rows and columns, the built-for lengths of the two transform table sets and
// the template spectrum. A fresh value at the start of every call gives the
// reset the run sequence needs (both built-for lengths 0).

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/uninitialised_allocator.h"
#include "engine/modules/run_listing.h"

namespace corvanta {

// What the transforms derive from a table set when it is built, so that each
// stage reads its own entries side by side: for the stage of half-block M
// (4 <= M <= N/2), T[M-4+k] and S[M-4+k] hold T9 and S9 (rounded to float)
// of its rotation k = 0..M/2; rev[i] is i bit-reversed. Empty for lengths
// below 16.
struct TransformStages {
  std::vector<float> T, S;
  std::vector<int32_t> rev;
};

struct EngineState {
  explicit EngineState(RunListing& out) : listing(out) {}

  RunListing& listing;  // the open run listing of this call

  float ZTOP = 0.0f;  // depth of the first data row, m
  float ZBOT = 0.0f;  // depth of the last data row, m
  float DY = 0.0f;    // depth step of the working grid, m
  float DX = 0.0f;    // azimuthal pixel size of the working grid, m
  int32_t NTAILY = 0; // rows of each depth tail
  int32_t IS = 0;     // first column of the working grid
  int32_t IF = 0;     // last column of the working grid
  int32_t JSS = 0;    // first data row of the working grid
  int32_t JFF = 0;    // last data row of the working grid

  int32_t HARTLEY_BUILT_N = 0;  // length the azimuth tables are built for
  int32_t HARTLEY_NSQ = 0;      // block size of the azimuth bit reversal
  int32_t FHT_BUILT_N = 0;      // length the depth tables are built for
  int32_t FHT_NSQ = 0;          // block size of the depth bit reversal
  TransformStages hartley_stages;  // of the azimuth tables, built with them
  TransformStages fht_stages;      // of the depth tables, built with them

  // Template spectrum of the current trial value (LY, LX21), depth fastest.
  std::vector<float, UninitialisedAllocator<float>> T_SPEC;

  // Work arrays of the trial loop, kept from one trial value to the next so
  // that their pages are not given, cleared and taken back again for every
  // trial (which the system does on one thread, stopping the others to
  // flush their address caches). Their users write before they read.
  std::vector<float, UninitialisedAllocator<float>> response_columns;  // DECON's WSPEC
  std::vector<float, UninitialisedAllocator<float>> window_sums;       // of the sinusoid search
  std::vector<float, UninitialisedAllocator<float>> contrast_lines;    // every thread's, same
};

}  // namespace corvanta
