/*
 * Reads the blanking file named in the module's fixed-length name field, checks its header, then
 * reads the counted number of depth intervals and turns each upper and lower depth into a grid row
 * in the module's row arrays. Every failure reports kErrBlankingFile through raise_own_error and
 * returns at once.
 */
#include "engine/picking/blanked_intervals.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "common/blanking_interval.h"
#include "common/free_form_reader.h"
#include "common/rounding.h"
#include "engine/modules/error_codes.h"
#include "engine/modules/module_variables.h"

namespace corvanta {
namespace {

// The blanking file's name: up to the first NUL, trailing blanks dropped.
std::string blanking_file_name() {
  const char* b = MODULE_BLANKED_ZONES_mp_BXFILE;
  size_t n = strnlen(b, kBlankingFileNameLength);
  while (n > 0 && (b[n - 1] == ' ' || b[n - 1] == '\0')) --n;
  return std::string(b, n);
}

// Adds in 64 bits and clamps to the int32 range, so a row offset cannot wrap: INT32_MAX plus 1
// gives INT32_MAX.
int32_t add_sat(int32_t a, int32_t b) {
  const int64_t s = int64_t{a} + int64_t{b};
  return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

}  // namespace

void read_blanked_intervals(EngineState& S, int32_t& IERR) {
  const int32_t n = MODULE_BLANKED_ZONES_mp_NBLANKED;
  const std::string name = blanking_file_name();
  // Checked before the file is opened, so nothing is read when there is nowhere to store it.
  if (MODULE_BLANKED_ZONES_mp_JBLANKU == nullptr || MODULE_BLANKED_ZONES_mp_JBLANKL == nullptr) {
    raise_own_error(S.listing, kErrBlankingFile, name + ": blanked-row arrays not allocated", IERR);
    return;
  }
  std::ifstream in(name);
  if (!in) {
    raise_own_error(S.listing, kErrBlankingFile, name + ": cannot be opened", IERR);
    return;
  }
  FreeFormReader reader(in);
  if (!read_blanking_header(reader)) {
    raise_own_error(S.listing, kErrBlankingFile, name + ": header records missing", IERR);
    return;
  }
  S.listing.ff("NBLANKED=", n);
  for (int32_t i = 1; i <= n; ++i) {
    float zu = 0.0f;
    float zl = 0.0f;
    std::string problem;
    const BlankingRecord record = read_blanking_interval(reader, zu, zl, problem);
    // Returning here keeps the intervals already stored and leaves the later slots unchanged.
    if (record != BlankingRecord::Interval) {
      // The file changed after it was counted.
      raise_own_error(
          S.listing, kErrBlankingFile,
          name + ": " +
              (record == BlankingRecord::EndOfFile
                   ? std::to_string(i - 1) + " of " + std::to_string(n) + " intervals read"
                   : problem),
          IERR);
      return;
    }
    S.listing.ff("Blanked interval #", i, ":  ZU=", zu, "  ZL=", zl, " (m)");
    // Row is the nearest whole number of DY steps below ZTOP, shifted by JSS; with ZTOP 100, DY
    // 0.01, ZU 100.5 and JSS 3 this gives 50 + 3 = 53, stored in zero-based slot i-1.
    MODULE_BLANKED_ZONES_mp_JBLANKU[i - 1] = add_sat(nint_sat((zu - S.ZTOP) / S.DY), S.JSS);
    MODULE_BLANKED_ZONES_mp_JBLANKL[i - 1] = add_sat(nint_sat((zl - S.ZTOP) / S.DY), S.JSS);
  }
}

}  // namespace corvanta
