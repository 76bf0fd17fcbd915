#pragma once
// Freeing a large array has one thread give back every page of it, one by
// one, while the others wait: tens of megabytes of a run's work arrays take
// several milliseconds. Where the allocator keeps the block for later use
// instead, its pages go back at the end of the program, again on one
// thread. They are given back here on all threads at once just before the
// block is freed, which then has little left to do.

#include <omp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/parallel_range.h"

namespace corvanta {

// The whole pages of data[0..bytes) given back to the system; what they held
// is lost (they read as zeros), so only for a block about to be freed. The
// bytes before the first whole page and after the last, where the allocator
// keeps its own records, are left alone. Small blocks, and a run on one
// thread, are left to the free alone.
inline void give_back_pages(void* data, size_t bytes) {
  constexpr size_t kPiece = size_t{1} << 21;  // a whole number of pages
  if (data == nullptr || bytes < 4 * kPiece || omp_get_max_threads() < 2) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
  const auto pieces = static_cast<int32_t>((end - first + kPiece - 1) / kPiece);
  // A piece that is not given back is simply freed with the rest.
  (void)parallel_range_dynamic(0, pieces - 1, 1, [&](int32_t k) {
    const uintptr_t from = first + size_t(k) * kPiece;
    madvise(reinterpret_cast<void*>(from), std::min<uintptr_t>(kPiece, end - from),
            MADV_DONTNEED);
  });
}

// A vector emptied and its storage freed (clearing it would keep the
// storage), its pages given back first.
template <class Vector>
void give_back(Vector& values) {
  // The elements read as zeros by the time they are destroyed.
  static_assert(std::is_trivially_destructible_v<typename Vector::value_type>);
  give_back_pages(values.data(), values.capacity() * sizeof(typename Vector::value_type));
  values = Vector();
}

}  // namespace corvanta
