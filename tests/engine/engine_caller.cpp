/*
 * Helpers that hand a StandardRun to the engine's C entry point, check that its module work-array
 * pointers are all null afterwards, and read and search the CORVANTA17.OUT listing in the working
 * directory.
 */
#include "tests/engine/engine_caller.h"

#include "engine/corvanta17.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {

void call_engine(StandardRun& run) {
  // An empty dest goes in as null, not as an empty vector's data().
  CORVANTA17(&run.params, &run.THICK, &run.APPMAX, run.src.data(),
             run.dest.empty() ? nullptr : run.dest.data(), &run.IERR);
}

bool engine_arrays_released() {
  return MODULE_RSTORE_mp_RSTORE == nullptr && MODULE_TSTORE_mp_TSTORE == nullptr &&
         MODULE_SCANSPEC_mp_V_SPEC == nullptr && MODULE_DECLARE_1D_SCAN_ARRAY_mp_IV == nullptr &&
         MODULE_FHT_mp_S9 == nullptr && MODULE_FHT_mp_T9 == nullptr &&
         MODULE_FHT_mp_M9 == nullptr && MODULE_FHT_mp_A9 == nullptr;
}

int find_line(const std::vector<std::string>& lines, const std::string& line, int from) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i)
    if (lines[size_t(i)] == line) return i;
  return -1;
}

std::vector<std::string> listing_lines() { return read_lines("CORVANTA17.OUT"); }

}  // namespace corvanta::testing
