#include <new>
#include <vector>

#include "engine/conditioning/isort.h"
#include "engine/conditioning/median_window_update.h"
#include "engine/conditioning/read_scan_stages.h"
#include "engine/modules/null_value.h"

namespace corvanta {

bool ROW_BACKGROUND(const DataRows& rows, float WC_DUMMY, std::span<float> levels,
                    int32_t& IERR, RunListing& out) {
  std::vector<float> values;
  std::vector<int32_t> index;
  bool have_lines = true;
  try {
    values.resize(size_t(rows.width));
    index.resize(size_t(rows.width));
  } catch (const std::bad_alloc&) {
    have_lines = false;
  }

  // Every thread of the team must meet the loop, even one without lines.
#pragma omp for schedule(static)
  for (int32_t r = 1; r <= rows.NDEPTH; ++r) {
    if (!have_lines) continue;
    int32_t count = 0;
    for (const float v : rows.row(r))
      if (!is_missing_sample(v, WC_DUMMY)) values[size_t(count++)] = v;
    float level = WC_DUMMY;
    if (count > 0) {
      int32_t ierr = 0;
      ISORT(count, values, index, ierr, out);
      if (ierr > IERR) IERR = ierr;
      level = ranked_median(count, values, index);
    }
    levels[size_t(r - 1)] = level;
  }
  return have_lines;
}

}  // namespace corvanta
