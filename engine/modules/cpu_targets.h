#pragma once
// Built by GCC for x86-64, the hot loops are built twice, for AVX2 and for
// plain x86-64, and the version the processor can run is chosen when the
// library loads. Both do the same IEEE operations in the same order, so
// they give the same bits. Configured with CORVANTA_DEFAULT_TARGET_ONLY, the
// engine holds only the plain version, so that a machine with AVX2 can test
// it too.
// Other processors, and clang, build the loops once, for the processor the
// compiler targets: the lanes are plain vector arithmetic, lane by lane that
// of a float, so the bits are those of every other build. Clang 14 refuses
// the clones: their vector helpers, though always inlined, count as calls
// across targets.
// A function built so must let no exception out: wherever the attribute is
// seen, GCC takes a call to it for one that cannot throw, and an exception
// passing there ends the program.

#if defined(__x86_64__) && !defined(__clang__) && !defined(CORVANTA_DEFAULT_TARGET_ONLY)
#define CORVANTA_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CORVANTA_CLONES
#endif
