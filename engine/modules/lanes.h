#pragma once
// Eight floats (or eight int32 lanes), one operation on all of them. The
// arithmetic and the comparisons on these are lane by lane those of a
// float; no lane ever mixes into another. The helpers are always inlined,
// so a vector never crosses a function interface.
#include <cstdint>

namespace corvanta {

typedef float V8 __attribute__((vector_size(32)));
typedef float V4 __attribute__((vector_size(16)));
typedef int32_t I8 __attribute__((vector_size(32)));

#define LANES_INLINE [[gnu::always_inline]] inline
// The same for a lambda, after its parameters: [&](int32_t i) LANES_LAMBDA {...}.
#define LANES_LAMBDA __attribute__((always_inline))

LANES_INLINE V8 load8(const float* p) {
  V8 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
LANES_INLINE void store8(float* p, V8 v) { __builtin_memcpy(p, &v, sizeof v); }
LANES_INLINE I8 load8(const int32_t* p) {
  I8 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
LANES_INLINE void store8(int32_t* p, I8 v) { __builtin_memcpy(p, &v, sizeof v); }
LANES_INLINE V4 load4(const float* p) {
  V4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
LANES_INLINE void store4(float* p, V4 v) { __builtin_memcpy(p, &v, sizeof v); }
// As a shuffle of lane 0 this becomes one broadcast; written as eight equal
// lanes GCC assembles it lane by lane.
LANES_INLINE V8 splat(float x) {
  const V8 v{x};
  return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
}
// True when any lane of the mask is set.
LANES_INLINE bool any(I8 m) {
  uint64_t w[4];
  __builtin_memcpy(w, &m, sizeof w);
  return (w[0] | w[1] | w[2] | w[3]) != 0;
}

}  // namespace corvanta
