#pragma once
// The engine's shared variables, exported from the engine library under the
// module's name, "_mp_" and the variable's name, with C linkage. Arrays that
// are allocated for one run are plain pointers, null while not allocated.
// The blanked-interval arrays belong to the driver, which allocates and
// releases them; the engine only fills them.

#include <complex>
#include <cstdint>

#define CORVANTA_EXPORT __attribute__((visibility("default")))

inline constexpr int kHartleyTableLength = 32769;  // N/4 + 1 for N up to 131072
inline constexpr int kHartleyBitrevLength = 2048;
inline constexpr int kHartleyPowersLength = 32;
inline constexpr int kHartleyV9Length = 8;
inline constexpr int kBlankingFileNameLength = 512;

extern "C" {

// Grid and transform sizes.
CORVANTA_EXPORT extern int32_t MODULE_PARAMETERS_mp_NX;
CORVANTA_EXPORT extern int32_t MODULE_PARAMETERS_mp_NY;
CORVANTA_EXPORT extern int32_t MODULE_PARAMETERS_mp_LX;
CORVANTA_EXPORT extern int32_t MODULE_PARAMETERS_mp_LY;
CORVANTA_EXPORT extern int32_t MODULE_PARAMETERS_mp_LX21;
CORVANTA_EXPORT extern int32_t MODULE_PARAMETERS_mp_LY21;

// Index ranges of the response stores and of the filtered image.
CORVANTA_EXPORT extern int32_t MODULE_STORE_DIMENSIONS_mp_JSS;
CORVANTA_EXPORT extern int32_t MODULE_STORE_DIMENSIONS_mp_JFF;
CORVANTA_EXPORT extern int32_t MODULE_STORE_DIMENSIONS_mp_IS17;
CORVANTA_EXPORT extern int32_t MODULE_STORE_DIMENSIONS_mp_IF17;
CORVANTA_EXPORT extern int32_t MODULE_STORE_DIMENSIONS_mp_LMAX;
CORVANTA_EXPORT extern int32_t MODULE_STORE_DIMENSIONS_mp_ISTART;
CORVANTA_EXPORT extern int32_t MODULE_STORE_DIMENSIONS_mp_IFIN;
CORVANTA_EXPORT extern int32_t MODULE_STORE_DIMENSIONS_mp_JDIM;
CORVANTA_EXPORT extern float MODULE_STORE_DIMENSIONS_mp_DECM;

// Blanked depth intervals, set by the driver, filled by the engine.
CORVANTA_EXPORT extern int32_t MODULE_BLANKED_ZONES_mp_NBLANKED;
CORVANTA_EXPORT extern int32_t* MODULE_BLANKED_ZONES_mp_JBLANKU;
CORVANTA_EXPORT extern int32_t* MODULE_BLANKED_ZONES_mp_JBLANKL;
CORVANTA_EXPORT extern char MODULE_BLANKED_ZONES_mp_BXFILE[kBlankingFileNameLength];

// Large work arrays of one run; the first index (depth) fastest.
CORVANTA_EXPORT extern float* MODULE_RSTORE_mp_RSTORE;
CORVANTA_EXPORT extern float* MODULE_TSTORE_mp_TSTORE;
CORVANTA_EXPORT extern std::complex<float>* MODULE_SCANSPEC_mp_V_SPEC;
CORVANTA_EXPORT extern int32_t* MODULE_DECLARE_1D_SCAN_ARRAY_mp_IV;

// Depth-transform tables, allocated for one length at a time.
CORVANTA_EXPORT extern int32_t* MODULE_FHT_mp_M9;
CORVANTA_EXPORT extern double* MODULE_FHT_mp_S9;
CORVANTA_EXPORT extern float* MODULE_FHT_mp_T9;
CORVANTA_EXPORT extern int32_t* MODULE_FHT_mp_A9;
CORVANTA_EXPORT extern int32_t MODULE_FHT_mp_C9;

// Azimuth-transform tables, fixed in size and never released.
CORVANTA_EXPORT extern double MODULE_HARTLEY_mp_H9;
CORVANTA_EXPORT extern int32_t MODULE_HARTLEY_mp_C9;
CORVANTA_EXPORT extern int32_t MODULE_HARTLEY_mp_A9[kHartleyBitrevLength];
CORVANTA_EXPORT extern int32_t MODULE_HARTLEY_mp_M9[kHartleyPowersLength];
CORVANTA_EXPORT extern float MODULE_HARTLEY_mp_T9[kHartleyTableLength];
CORVANTA_EXPORT extern double MODULE_HARTLEY_mp_S9[kHartleyTableLength];
CORVANTA_EXPORT extern int32_t MODULE_HARTLEY_mp_V9[kHartleyV9Length];
CORVANTA_EXPORT extern int32_t MODULE_HARTLEY_mp_Q9;

}  // extern "C"
