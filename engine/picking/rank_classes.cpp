/*
 * Ranks accepted events into DestImage by class. rank_event_classes reads the list rows back as
 * numbers. For each class it then gathers the events within the class limits and sorts their
 * absolute amplitudes with ISORT. It hands the resulting index to RANK_CLASSES or to the thickness
 * coding, which write one nine-value row per event. The running row count places each class after
 * the one before, and ranking stops with error 45 once max_rows is passed.
 */
#include "engine/picking/rank_classes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "common/rounding.h"
#include "engine/conditioning/isort.h"
#include "engine/modules/error_codes.h"
#include "engine/picking/picks_list.h"

namespace corvanta {

namespace {

void write_row(std::span<float> DestImage, int32_t NDESTCOL, int32_t row, const ClassArrays& a,
               size_t k, float code) {
  // row is 1-based, and each row takes nine values, so NDESTCOL must be at least 9.
  float* out = DestImage.data() + size_t(row - 1) * size_t(NDESTCOL);
  out[0] = a.depth[k];
  out[1] = a.azimuth[k];
  out[2] = a.dip[k];
  out[3] = code;
  out[4] = a.amp[k];
  out[5] = a.sdev[k];
  out[6] = a.cont[k];
  // Aperture goes out in metres: 2.5 mm becomes 0.0025.
  out[7] = a.aperture_mm[k] / 1000.0f;
  out[8] = a.rough[k];
}

int32_t percent_rows(float percent, int32_t n) {
  // For example, 30 percent of 7 events is 2.1, which gives 2 rows; the clamp keeps percentages
  // below 0 or above 100 within 0..n.
  return std::clamp(nint_sat(percent * static_cast<float>(n) / 100.0f), 0, n);
}

// Code of a sinusoid by its continuity (THICK >= 1) or roughness
// (THICK <= -1) and its aperture.
float thickness_code(float s, float aperture_mm, float THICK, float strong, float interm) {
  // Thresholds are cut toward zero before comparing, so a STRONG_CO of 70.9 acts as 70.
  const float C1 = static_cast<float>(trunc_sat(strong));
  const float C2 = static_cast<float>(trunc_sat(interm));
  // This test comes first, so when INTERM_CO exceeds STRONG_CO, a value at or above both still
  // gets code 1 or 2.
  if (s >= C1) return aperture_mm >= std::fabs(THICK) ? 1.0f : 2.0f;
  if (s < C2) return 4.0f;
  return 3.0f;
}

// The rows of the picks list as numbers, `nvalues` of each. False, with
// code 46 raised, at a row that does not read back.
bool read_back_events(EngineState& S, std::span<const std::string> list_rows, size_t nvalues,
                      std::vector<std::array<float, 8>>& events, int32_t& IERR) {
  // Breakout rows fill only the first six values of each array; the other two stay 0 from the
  // resize.
  events.resize(list_rows.size());
  for (size_t i = 0; i < list_rows.size(); ++i) {
    if (!parse_picks_list_row(list_rows[i], std::span(events[i]).first(nvalues))) {
      raise_own_error(S.listing, kErrPicksListUnreadable,
                      "row " + std::to_string(i + 3) + ": " + list_rows[i], IERR);
      return false;
    }
  }
  return true;
}

// The events whose dip (sinusoids) or length (breakouts) lies within lo..hi,
// in list order, with absolute amplitudes; each is marked as classed.
void gather_class(std::span<const std::array<float, 8>> events, bool breakout, float lo, float hi,
                  std::vector<char>& classed, ClassArrays& a) {
  a = ClassArrays{};
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& e = events[i];
    const float key = breakout ? e[3] : e[2];
    // Limits are inclusive, and a NaN key fails the test, so such an event stays unclassed; with
    // overlapping limits, one event can enter several classes.
    if (!(lo <= key && key <= hi)) continue;
    classed[i] = 1;
    a.depth.push_back(e[0]);
    a.azimuth.push_back(e[1]);
    a.dip.push_back(e[2]);
    // Absolute amplitude, so sign plays no part in the ranking.
    a.amp.push_back(breakout ? std::fabs(e[5]) : std::fabs(e[4]));
    a.sdev.push_back(breakout ? e[3] : e[5]);
    a.cont.push_back(breakout ? e[4] : e[6]);
    a.aperture_mm.push_back(breakout ? 0.0f : e[3]);
    a.rough.push_back(breakout ? 0.0f : e[7]);
  }
}

// Codes of a ranked sinusoid class by continuity or roughness and aperture,
// written as RANK_CLASSES writes its rows.
void code_by_thickness(int32_t L, int32_t n, std::span<const int32_t> index,
                       const ClassTables& classes, float THICK, std::span<float> DestImage,
                       int32_t NDESTCOL, int32_t first_row, int32_t max_rows, const ClassArrays& a) {
  const size_t c = size_t(L - 1);
  const bool s_roughness = THICK <= -1.0f;
  // Stops at the first row past max_rows; index holds 1-based positions into a.
  for (int32_t i = 1; i <= n && first_row + i <= max_rows; ++i) {
    const size_t k = size_t(index[size_t(i - 1)] - 1);
    const float s = s_roughness ? a.rough[k] : a.cont[k];
    write_row(DestImage, NDESTCOL, first_row + i, a, k,
              thickness_code(s, a.aperture_mm[k], THICK, classes.STRONG_CO[c],
                             classes.INTERM_CO[c]));
  }
}

}  // namespace

void RANK_CLASSES(int32_t L, int32_t n, std::span<const int32_t> index, const ClassTables& classes,
                  std::span<float> DestImage, int32_t NDESTCOL, int32_t first_row,
                  int32_t max_rows, const ClassArrays& a) {
  const size_t c = size_t(L - 1);
  const int32_t m1 = percent_rows(classes.STRONG_CO[c], n);
  const int32_t m2 = percent_rows(classes.INTERM_CO[c], n);
  // The groups go out in this order, so with m2 < m1 the rows m2+1..m1
  // end with the third code.
  const std::array<std::array<int32_t, 2>, 3> groups{{{1, m1}, {m1 + 1, m2}, {m2 + 1, n}}};
  for (size_t g = 0; g < 3; ++g) {
    const float code = static_cast<float>(classes.KCLASS[g][c]);
    for (int32_t i = groups[g][0]; i <= groups[g][1]; ++i) {
      if (first_row + i > max_rows) break;
      write_row(DestImage, NDESTCOL, first_row + i, a, size_t(index[size_t(i - 1)] - 1), code);
    }
  }
}

void rank_event_classes(EngineState& S, std::span<const std::string> list_rows, bool breakout,
                        int32_t nClass, const ClassTables& classes, float THICK,
                        std::span<float> DestImage, int32_t NDESTCOL, int32_t max_rows,
                        int32_t& rows, int32_t& unclassed, int32_t& IERR) {
  rows = 0;
  unclassed = 0;
  try {
    std::vector<std::array<float, 8>> events;
    if (!read_back_events(S, list_rows, breakout ? 6 : 8, events, IERR)) return;
    std::vector<char> classed(events.size(), 0);
    const bool by_thickness = !breakout && std::fabs(THICK) >= 1.0f;
    ClassArrays a;
    std::vector<int32_t> index;
    for (int32_t L = 1; L <= nClass; ++L) {
      const size_t c = size_t(L - 1);
      // Sinusoid limits are core angles turned into dips: CAMIN 20 and CAMAX 60 select dips
      // 30..70.
      const float lo = breakout ? classes.CAMIN[c] : 90.0f - classes.CAMAX[c];
      const float hi = breakout ? classes.CAMAX[c] : 90.0f - classes.CAMIN[c];
      gather_class(events, breakout, lo, hi, classed, a);
      const auto n = static_cast<int32_t>(a.size());
      index.assign(a.size(), 0);
      ISORT(n, a.amp, index, IERR, S.listing);
      // A sort failure leaves rows at the count of the classes already written.
      if (IERR > 0) return;
      if (by_thickness)
        code_by_thickness(L, n, index, classes, THICK, DestImage, NDESTCOL, rows, max_rows, a);
      else
        RANK_CLASSES(L, n, index, classes, DestImage, NDESTCOL, rows, max_rows, a);
      // The class has already been written up to max_rows before this check, so DestImage is full
      // when error 45 is raised.
      if (rows + n > max_rows) {
        rows = max_rows;
        raise_own_error(S.listing, kErrDestImageFull,
                        "DestImage has room for " + std::to_string(max_rows) + " ranked events",
                        IERR);
        return;
      }
      rows += n;
    }
    // Events that no class gathered are still 0 in classed.
    unclassed = static_cast<int32_t>(std::count(classed.begin(), classed.end(), 0));
  } catch (const std::bad_alloc&) {
    // An allocation failure is reported with the list's row count and IERR 11; rows keeps what was
    // counted before it.
    S.listing.blank();
    S.listing.ff("**** Problem allocating arrays in subr EVENT_PICK****");
    S.listing.ff("**** NPICK =", static_cast<int32_t>(list_rows.size()), " ****");
    S.listing.ff("**** IERR=11 ****");
    IERR = 11;
  }
}

}  // namespace corvanta
