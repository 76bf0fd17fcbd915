#pragma once
// The driver's side of the engine's shared variables, and the engine entry
// as the run control calls it (the engine library's CORVANTA17, or a stand-in
// with the same signature).

#include <cstdint>
#include <string>

#include "driver/result_file.h"
#include "engine/modules/scan_run_params.h"

namespace corvanta {

using EngineEntry = void (*)(ScanRunParams* params, float* THICK, float* APPMAX, float* SrcImage,
                             float* DestImage, int32_t* IERR);

// The blanked-row arrays that the engine fills: allocated by the driver for
// one run and released when the run ends, whatever way it ends.
class BlankedRowArrays {
 public:
  BlankedRowArrays() = default;
  ~BlankedRowArrays();
  BlankedRowArrays(const BlankedRowArrays&) = delete;
  BlankedRowArrays& operator=(const BlankedRowArrays&) = delete;

  // Allocates NBLANKED entries in each array (also none) and sets NBLANKED;
  // false when memory is short.
  [[nodiscard]] bool allocate(int32_t NBLANKED);

 private:
  bool owned_ = false;
};

// Names the blanking file for the engine (blank-padded, as the engine's
// fixed-length field wants it). The name must fit the field.
void set_blanking_file_name(const std::string& name);

// No blanked intervals in this run (set before the parameter file is read).
void clear_blanked_intervals();

// The working-grid columns of the scan, as the driver found them.
void set_transform_length(int32_t LX);

// Where the last filter run placed the filtered image.
FilteredPlacement filtered_placement();

}  // namespace corvanta
