/*
 * Sets and reads the engine's shared module variables for the driver. BlankedRowArrays owns the
 * two blanked-row arrays for one run: allocate sets them up with NBLANKED, and the destructor
 * releases them. The free functions write the blanking file name, NBLANKED and LX before the
 * engine call, and read the filtered image's placement after it.
 */
#include "driver/engine_call.h"

#include <algorithm>
#include <cstring>

#include "engine/corvanta17.h"
#include "engine/modules/module_arrays.h"

namespace corvanta {

BlankedRowArrays::~BlankedRowArrays() {
  // Only an object whose allocate succeeded releases the arrays and zeroes NBLANKED.
  if (!owned_) return;
  release_module_array(MODULE_BLANKED_ZONES_mp_JBLANKU);
  release_module_array(MODULE_BLANKED_ZONES_mp_JBLANKL);
  MODULE_BLANKED_ZONES_mp_NBLANKED = 0;
}

bool BlankedRowArrays::allocate(int32_t NBLANKED) {
  if (owned_ || NBLANKED < 0) return false;
  const size_t n = static_cast<size_t>(NBLANKED);
  if (!allocate_module_array(MODULE_BLANKED_ZONES_mp_JBLANKU, n)) return false;
  // When the second array fails, the first is released so no half pair stays allocated.
  if (!allocate_module_array(MODULE_BLANKED_ZONES_mp_JBLANKL, n)) {
    release_module_array(MODULE_BLANKED_ZONES_mp_JBLANKU);
    return false;
  }
  owned_ = true;
  MODULE_BLANKED_ZONES_mp_NBLANKED = NBLANKED;
  return true;
}

void set_blanking_file_name(const std::string& name) {
  char* field = MODULE_BLANKED_ZONES_mp_BXFILE;
  const size_t n = std::min(name.size(), static_cast<size_t>(kBlankingFileNameLength));
  // The whole field is blanked first, so a shorter name leaves no trace of an earlier one; a
  // longer name is cut to the field's length.
  std::memset(field, ' ', kBlankingFileNameLength);
  std::memcpy(field, name.data(), n);
}

void clear_blanked_intervals() { MODULE_BLANKED_ZONES_mp_NBLANKED = 0; }

void set_transform_length(int32_t LX) { MODULE_PARAMETERS_mp_LX = LX; }

FilteredPlacement filtered_placement() {
  FilteredPlacement at;
  at.NX = MODULE_PARAMETERS_mp_NX;
  at.JSS = MODULE_STORE_DIMENSIONS_mp_JSS;
  at.JFF = MODULE_STORE_DIMENSIONS_mp_JFF;
  at.IS17 = MODULE_STORE_DIMENSIONS_mp_IS17;
  at.IF17 = MODULE_STORE_DIMENSIONS_mp_IF17;
  return at;
}

}  // namespace corvanta
