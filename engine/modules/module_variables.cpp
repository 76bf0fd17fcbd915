/*
 * Defines the engine's exported variables with C linkage, so that the driver and tests find them
 * under their module-qualified names. None has an initialiser, so each starts at zero or null at
 * load time. allocate_module_array depends on this, because it refuses any pointer that is not
 * null.
 */
#include "engine/modules/module_variables.h"

// Static storage: every variable is zero, every pointer null, at load time.
extern "C" {

int32_t MODULE_PARAMETERS_mp_NX;
int32_t MODULE_PARAMETERS_mp_NY;
int32_t MODULE_PARAMETERS_mp_LX;
int32_t MODULE_PARAMETERS_mp_LY;
int32_t MODULE_PARAMETERS_mp_LX21;
int32_t MODULE_PARAMETERS_mp_LY21;

int32_t MODULE_STORE_DIMENSIONS_mp_JSS;
int32_t MODULE_STORE_DIMENSIONS_mp_JFF;
int32_t MODULE_STORE_DIMENSIONS_mp_IS17;
int32_t MODULE_STORE_DIMENSIONS_mp_IF17;
int32_t MODULE_STORE_DIMENSIONS_mp_LMAX;
int32_t MODULE_STORE_DIMENSIONS_mp_ISTART;
int32_t MODULE_STORE_DIMENSIONS_mp_IFIN;
int32_t MODULE_STORE_DIMENSIONS_mp_JDIM;
float MODULE_STORE_DIMENSIONS_mp_DECM;

int32_t MODULE_BLANKED_ZONES_mp_NBLANKED;
int32_t* MODULE_BLANKED_ZONES_mp_JBLANKU;
int32_t* MODULE_BLANKED_ZONES_mp_JBLANKL;
char MODULE_BLANKED_ZONES_mp_BXFILE[kBlankingFileNameLength];

float* MODULE_RSTORE_mp_RSTORE;
float* MODULE_TSTORE_mp_TSTORE;
std::complex<float>* MODULE_SCANSPEC_mp_V_SPEC;
int32_t* MODULE_DECLARE_1D_SCAN_ARRAY_mp_IV;

int32_t* MODULE_FHT_mp_M9;
double* MODULE_FHT_mp_S9;
float* MODULE_FHT_mp_T9;
int32_t* MODULE_FHT_mp_A9;
int32_t MODULE_FHT_mp_C9;

double MODULE_HARTLEY_mp_H9;
int32_t MODULE_HARTLEY_mp_C9;
// Unlike the depth tables, these azimuth tables are fixed arrays sized by the header constants, so
// nothing allocates or releases them.
int32_t MODULE_HARTLEY_mp_A9[kHartleyBitrevLength];
int32_t MODULE_HARTLEY_mp_M9[kHartleyPowersLength];
float MODULE_HARTLEY_mp_T9[kHartleyTableLength];
double MODULE_HARTLEY_mp_S9[kHartleyTableLength];
int32_t MODULE_HARTLEY_mp_V9[kHartleyV9Length];
int32_t MODULE_HARTLEY_mp_Q9;

}  // extern "C"
