#pragma once
// Allocation of the engine's exported work arrays. They are plain pointers so
// that the driver and tests can reach them by name; these helpers keep the
// rule that an array is null when not allocated, and report failure instead
// of throwing so that each routine can raise its own error code.

#include <malloc.h>

#include <cstddef>
#include <cstdlib>

#include "common/give_back_pages.h"

namespace corvanta {

// Allocates `count` zeroed elements. Fails when the array is still allocated
// (a leak from an earlier call is treated as a failure, never papered over)
// or when memory is short.
template <class T>
[[nodiscard]] bool allocate_module_array(T*& array, size_t count) {
  if (array != nullptr) return false;
  array = static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
  return array != nullptr;
}

// The array's pages go back on all threads first (its size is the
// allocator's: the exported arrays carry none of their own).
template <class T>
void release_module_array(T*& array) {
  if (array != nullptr) give_back_pages(array, malloc_usable_size(array));
  std::free(array);
  array = nullptr;
}

}  // namespace corvanta
