/*
 * Searches sinusoid candidates of one core angle CA, width after width. It first checks that the
 * stores and the source image cover the grid. It then derives the window widths from the
 * apparent-thickness limit APPMAX. For each width, it groups the candidate positions and passes
 * them through the trace tests. Each width's records are flushed to the picks file before the next
 * width is handled.
 */
#include "engine/picking/find_peaks_2009.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/rounding.h"
#include "engine/modules/error_codes.h"
#include "engine/modules/module_variables.h"
#include "engine/picking/find_peaks_2009_rows.h"
#include "engine/picking/find_peaks_2009_traces.h"
#include "engine/picking/find_peaks_2009_width_groups.h"
#include "engine/picking/find_peaks_2009_widths.h"
#include "engine/picking/picks_file.h"
#include "engine/picking/search_support.h"

namespace corvanta {

void FIND_PEAKS_2009(EngineState& S, std::FILE* picks, float CA, int32_t PKPIK, int32_t NPIX,
                     std::span<const TracePixel> pixels, float AMPMIN, float DCT, int32_t NBDATA,
                     int32_t NBCOL, std::span<const float> SrcImage, float MINW, float APPMAX,
                     float THICK, int32_t& IERR) {
  const int32_t LX = MODULE_PARAMETERS_mp_LX;
  const int32_t JSS = S.JSS;
  const int32_t JFF = S.JFF;
  // The store dimensions take this run's rows before the coverage check and the helpers below read
  // them.
  MODULE_STORE_DIMENSIONS_mp_JSS = JSS;
  MODULE_STORE_DIMENSIONS_mp_JFF = JFF;
  // With CA above 89.9 the column range collapses to S.IS alone; otherwise it runs from S.IS to
  // S.IF.
  const int32_t LAST = CA > 89.9f ? S.IS : S.IF;
  const bool inclined = CA < 89.9f;

  // For example, APPMAX 0.5 with DY 0.1 gives 5 pixels, and the floor of 1 keeps a tiny APPMAX at
  // one pixel.
  const int32_t NAPP = std::max(nint_sat(APPMAX / S.DY), 1);
  S.listing.blank();
  S.listing.ff("Max apparent thickness equates to ", NAPP, " pixels");

  if (!stores_cover_grid(S, true, IERR)) return;
  // TraceTests reads SrcImage, so it must hold NBDATA*NBCOL values with at least LX columns.
  if (NBDATA < 1 || NBCOL < LX || SrcImage.size() < size_t(NBDATA) * size_t(NBCOL)) {
    raise_own_error(S.listing, kErrSearchGrid,
                    "NBDATA=" + std::to_string(NBDATA) + " NBCOL=" + std::to_string(NBCOL) +
                        " LX=" + std::to_string(LX),
                    IERR);
    return;
  }

  try {
    const std::vector<WidthStep> steps =
        width_steps(window_widths(NAPP, JSS, JFF), MINW, AMPMIN, JSS, JFF);
    WidthGroups groups(S, LAST, inclined, steps);
    TraceTests traces(S, pixels, NPIX, CA, PKPIK, AMPMIN, DCT, THICK, NBDATA, NBCOL, SrcImage);
    ColumnRecords found(LX);
    // Width after width: the cheap tests for every position, the trace
    // statistics, the costly step, only for those that pass; each width's
    // records go to the file in column order before the next width's.
    for (size_t step = 0; step < steps.size(); ++step) {
      const ColumnCandidates& candidates = groups.candidates(step);
      // A width with no candidate in any column is skipped and writes nothing.
      if (std::all_of(candidates.begin(), candidates.end(),
                      [](const auto& list) { return list.empty(); }))
        continue;
      traces.run(steps[step], CandidateRows(candidates, S.IS, LAST, steps[step].r1, steps[step].r2),
                 found);
      // A write failure stops the search at once, while the records of earlier widths stay in the
      // file.
      if (!found.flush(picks)) {
        raise_own_error(S.listing, kErrPicksFileWrite, kPicksFileName, IERR);
        return;
      }
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory at any step raises the allocation error, and records already flushed
    // remain.
    raise_own_error(S.listing, kErrSearchAllocation, "FIND_PEAKS_2009", IERR);
  }
}

}  // namespace corvanta
