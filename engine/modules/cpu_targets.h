#pragma once
// The hot loops are built twice, for AVX2 and for plain x86-64, and the
// version the processor can run is chosen when the library loads. Both do
// the same IEEE operations in the same order, so they give the same bits.
// Configured with CORVANTA_DEFAULT_TARGET_ONLY, the engine holds only the
// plain version, so that a machine with AVX2 can test it too.
// A function built so must let no exception out: wherever the attribute is
// seen, GCC takes a call to it for one that cannot throw, and an exception
// passing there ends the program.

#ifdef CORVANTA_DEFAULT_TARGET_ONLY
#define CORVANTA_CLONES
#else
#define CORVANTA_CLONES __attribute__((target_clones("avx2", "default")))
#endif
