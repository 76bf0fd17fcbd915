#pragma once
// Public interface of the engine library libcorvanta17: the entry routine and
// the shared variables, all with C linkage.

#include <cstdint>

#include "engine/modules/module_variables.h"
#include "engine/modules/scan_run_params.h"

extern "C" {

// One complete run on one image. All six arguments by reference: the run
// record, THICK (mm), APPMAX (m), the source image (overwritten), the
// destination image and the error code (0 on success). With IERR 41 (the
// folder's lock file cannot be created or locked) errno holds the system's
// reason, as nothing can be written to the run listing then.
CORVANTA_EXPORT void CORVANTA17(ScanRunParams* params, float* THICK, float* APPMAX,
                                float* SrcImage, float* DestImage, int32_t* IERR);

}  // extern "C"
