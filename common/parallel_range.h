#pragma once
// The parallel loops of the engine and the driver: equal contiguous blocks,
// one per thread (or small runs taken as threads come free), a barrier at
// the end, and the calling thread alone when no team starts. An exception
// must never leave a parallel region (the program would end at once), so
// whatever the body throws, running out of memory above all, is caught and
// reported through the result, which every caller must look at.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

namespace corvanta {

namespace detail {

// The loop of the functions below: make() once by each thread of the team,
// then body(i, work) for the iterations the thread gets, split statically
// or, when kShared, taken `grain` at a time as threads come free.
template <bool kShared, class Make, class Body>
bool run_range(int32_t first, int32_t last, int32_t grain, const Make& make, const Body& body) {
  int failed = 0;
#pragma omp parallel reduction(| : failed)
  {
    std::optional<decltype(make())> work;
    try {
      work.emplace(make());
    } catch (...) {
      failed = 1;
    }
    const auto run = [&](int32_t i) {
      if (!work) return;
      try {
        body(i, *work);
      } catch (...) {
        failed = 1;
      }
    };
    // Every thread of the team must meet the loop, even one without its work.
    if constexpr (kShared) {
#pragma omp for schedule(dynamic, grain)
      for (int32_t i = first; i <= last; ++i) run(i);
    } else {
#pragma omp for schedule(static)
      for (int32_t i = first; i <= last; ++i) run(i);
    }
  }
  return failed == 0;
}

struct NoWork {};

}  // namespace detail

// body(i) for i = first..last (columns or rows), split statically among the
// threads with a barrier at the end. A body that throws (runs out of
// memory) is stopped there; the result is then false.
template <class Body>
[[nodiscard]] bool parallel_range(int32_t first, int32_t last, const Body& body) {
  return detail::run_range<false>(
      first, last, 0, [] { return detail::NoWork{}; },
      [&](int32_t i, detail::NoWork&) { body(i); });
}

// As parallel_range, with private work for every thread: make() is called
// once by each thread of the team, and body(i, work) gets that thread's
// result. A thread whose work cannot be made runs none of its iterations;
// the result is then false.
template <class Make, class Body>
[[nodiscard]] bool parallel_range(int32_t first, int32_t last, const Make& make,
                                  const Body& body) {
  return detail::run_range<false>(first, last, 0, make, body);
}

// As the two above, the iterations taken `grain` at a time as threads come
// free: for iterations of uneven cost, or on a machine where other programs
// slow some threads, so that a slowed thread takes fewer.
template <class Body>
[[nodiscard]] bool parallel_range_dynamic(int32_t first, int32_t last, int32_t grain,
                                          const Body& body) {
  return detail::run_range<true>(
      first, last, grain, [] { return detail::NoWork{}; },
      [&](int32_t i, detail::NoWork&) { body(i); });
}
template <class Make, class Body>
[[nodiscard]] bool parallel_range_dynamic(int32_t first, int32_t last, int32_t grain,
                                          const Make& make, const Body& body) {
  return detail::run_range<true>(first, last, grain, make, body);
}

// Every element of `values` set to `value`, by blocks in parallel: a large
// array that has never been touched gets its pages from several threads at
// once, where a serial pass would fault them in one by one.
template <class T>
void parallel_fill(std::span<T> values, const T& value) {
  // Nothing here can throw, so no block is ever left out.
  static_assert(std::is_nothrow_copy_assignable_v<T>);
  constexpr size_t kBlock = size_t{1} << 16;
  const size_t blocks = (values.size() + kBlock - 1) / kBlock;
  for (size_t done = 0; done < blocks;) {
    // Ranges of int32_t iterations; any array fits in a few.
    const size_t n = std::min<size_t>(blocks - done, INT32_MAX);
    (void)parallel_range(0, static_cast<int32_t>(n - 1), [&](int32_t b) {
      const size_t first = (done + size_t(b)) * kBlock;
      std::fill_n(values.data() + first, std::min(kBlock, values.size() - first), value);
    });
    done += n;
  }
}

}  // namespace corvanta
