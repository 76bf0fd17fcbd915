#include <algorithm>
#include <vector>

#include "engine/conditioning/read_scan_stages.h"
#include "engine/modules/null_value.h"

namespace corvanta {
namespace {

// Median of the values: the middle one of an odd count, the mean of the two
// middle ones of an even count. A partial selection finds exactly the values
// a full descending sort would put at those ranks.
float median_by_selection(std::span<float> v) {
  const size_t c = v.size();
  const auto upper = v.begin() + std::ptrdiff_t(c / 2);
  std::nth_element(v.begin(), upper, v.end());
  if (c % 2 == 1) return *upper;
  const float lower = *std::max_element(v.begin(), upper);
  return (*upper + lower) / 2.0f;
}

}  // namespace

bool ROW_BACKGROUND(const DataRows& rows, float WC_DUMMY, std::span<float> levels) {
  std::vector<float> values;
  bool have_line = true;
  // Nothing may be thrown out of the parallel region this runs in.
  try {
    values.resize(size_t(rows.width));
  } catch (...) {
    have_line = false;
  }

  // Every thread of the team must meet the loop, even one without its line.
  // A row's selection costs more or less with its values and their count, so
  // the rows go in runs as threads come free.
#pragma omp for schedule(dynamic, 64)
  for (int32_t r = 1; r <= rows.NDEPTH; ++r) {
    if (!have_line) continue;
    size_t count = 0;
    for (const float v : rows.row(r))
      if (!is_missing_sample(v, WC_DUMMY)) values[count++] = v;
    levels[size_t(r - 1)] =
        count == 0 ? WC_DUMMY : median_by_selection(std::span(values).first(count));
  }
  return have_line;
}

}  // namespace corvanta
