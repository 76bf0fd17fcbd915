#include "driver/run_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/depth_windows.h"
#include "common/rounding.h"

namespace corvanta {

int64_t NPICKMAX_formula(float first_depth, float last_depth, float F_DEN) {
  const float X = (last_depth - first_depth) * F_DEN;
  const float L = std::log(X) / 0.6931472f;
  // Only k within 0..31 counts; a saturated k far outside stays outside.
  int32_t k = trunc_sat(L);
  if (L - static_cast<float>(k) > 0.5f && k < std::numeric_limits<int32_t>::max()) ++k;
  const float power = k >= 0 && k <= 31 ? std::ldexp(1.0f, k) : 0.0f;
  const float rows = X - 1.0f + power;
  if (!(rows > 0.0f)) return 0;
  return trunc_sat64(rows);
}

std::optional<int32_t> pick_capacity(float first_depth, float last_depth, float F_DEN,
                                     bool breakout) {
  if (!events_per_metre_usable(F_DEN)) return std::nullopt;
  // A window beyond the float range holds no countable number of events.
  if (!std::isfinite(last_depth - first_depth)) return std::nullopt;
  const int64_t windows = depth_window_count(first_depth, last_depth, F_DEN);
  if (windows < 0) return std::nullopt;
  // The formula can come out below the window count (a window shorter than
  // two events, or rounding at a power of two); the engine would then write
  // past the rows it was given.
  int64_t rows = std::max(windows, NPICKMAX_formula(first_depth, last_depth, F_DEN));
  if (breakout) rows = rows > std::numeric_limits<int64_t>::max() / 2 ? rows : 2 * rows;
  if (rows > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(rows);
}

int32_t least_window_rows() { return 4 * (kFillerRows / 2) + 1; }

namespace {

template <size_t N>
void set_text(char (&field)[N], int32_t& length, const char* text) {
  std::memset(field, 0, N);
  const size_t n = std::strlen(text);
  std::memcpy(field, text, n);
  length = static_cast<int32_t>(n);
}

// The images' extents, the depth window and the scan's geometry.
void set_extents(ScanRunParams& r, const ScanLayout& layout, const ScanWindow& window,
                 int32_t dest_rows, int32_t dest_cols) {
  r.iSrcNbAllocData = window.NDEPTH + 2 * kFillerRows;
  r.iSrcNbAllocCol = layout.row_length;
  r.iDestNbAllocData = dest_rows;
  r.iDestNbAllocCol = dest_cols;
  r.iSrcNbData = window.NDEPTH;
  r.iSrcNbCol = layout.column_count;
  r.iDestNbData = 0;
  r.iDestNbCol = 0;
  r.iSrcDataOffset = kFillerRows;
  r.iSrcColOffset = 0;
  r.iDestDataOffset = 0;
  r.iDestColOffset = 0;
  r.fTopDepth = window.first_depth;
  r.fBotDepth = window.last_depth;
  r.fSmpRate = window.step;
  r.fAzRange = 360.0f;
  r.fNullValue = kNullValue;
}

// The run code and the settings every run gives: the diameter, the fixed
// background and truncation settings, the polarity (-1 in filtering runs),
// the filter options' values, and the working folder and picks file texts.
void set_run_settings(ScanRunParams& r, const RunParameters& p) {
  r.iSeq = p.run_code;
  r.iB = 0;
  r.fWinB = 1.0f;
  r.fDiam = p.DIAM / 1000.0f;
  r.iTruncType = 0;
  r.fTruncVal = 1.0f;
  r.iPkpik = p.IAMP;
  r.iInd = 0;
  r.iTyp = 1;
  if (p.IOPT == -6 || p.IOPT == 7) {
    r.fWHead = p.ANGC;
    r.fWShld = p.ANGS;
  } else {
    r.fWHead = 0.0f;
    r.fWShld = 2.0f;
  }
  if (p.IOPT == 7) {
    r.fBoLenMin = p.WSHLD;
    r.fBoLenMax = p.WHEAD;
  }
  set_text(r.szWorkDir, r.iWorkDirLen, "DUMMY");
  set_text(r.szPickFile, r.iPickFileLen, "PICKS.FIL");
}

// One event class, whose index codes are 1, 2 and 4; the others are empty.
void set_classes(ScanRunParams& r) {
  r.nClass = 1;
  ScanClassEntry& c = r.classes[0];
  c.KCLASS[0] = 1;
  c.KCLASS[1] = 2;
  c.KCLASS[2] = 4;
  for (int L = 2; L <= kMaxClasses; ++L) r.classes[L - 1] = ScanClassEntry{};
}

// Picking runs: the trial values, the event thresholds and class 1's range
// and cutoffs.
void set_picking_values(ScanRunParams& r, const RunParameters& p) {
  const bool sinusoid = p.run_code == kSinusoidPicking;
  r.fCaMin = p.trial_min;
  r.fCaMax = p.trial_max;
  r.fCaInc = p.trial_inc;
  r.fBoLenMin = p.trial_min;
  r.fBoLenMax = p.trial_max;
  r.fBoLenInc = p.trial_inc;
  r.fAmpMin = p.AMPMIN;
  r.fDen = p.F_DEN;
  r.fDct = sinusoid ? 1.732f : 0.0f;
  r.iRoi = sinusoid ? 10 : 5;
  ScanClassEntry& c = r.classes[0];
  c.CAMIN = p.trial_min;
  c.CAMAX = p.trial_max;
  // Cutoffs are decided afresh in every run: a breakout run after a
  // sinusoid run with cutoffs of its own gets the defaults again.
  const bool own = sinusoid && p.cutoffs_given;
  c.STRONG_CO = own ? p.strong_cutoff : 10.0f;
  c.INTERM_CO = own ? p.moderate_cutoff : 30.0f;
}

}  // namespace

void fill_run_record(ScanRunParams& r, const RunParameters& p, const ScanLayout& layout,
                     const ScanWindow& window, int32_t dest_rows, int32_t dest_cols) {
  set_extents(r, layout, window, dest_rows, dest_cols);
  set_run_settings(r, p);
  set_classes(r);
  if (p.picking()) set_picking_values(r, p);
}

}  // namespace corvanta
