/*
 * Replaces every global operator new and delete with versions built on malloc, posix_memalign and
 * free. The throwing forms go through allocate, which, once armed, counts the allocations made
 * inside OpenMP parallel regions in one atomic counter shared by all threads and throws
 * std::bad_alloc on the n-th. The nothrow forms go through allocate_or_null, which never counts
 * and turns any failure into nullptr. The arming state lives in three atomics that
 * arm_allocation_seam resets and allocation_refused reads. With CORVANTA_SEAM_FROM_ENVIRONMENT
 * defined, a load-time constructor arms the seam from the environment and each refusal is written
 * to standard error.
 */
#include "tests/support/refused_allocation.h"

#include <omp.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// -1: not armed; 0: counting; n: refusing the n-th.
std::atomic<long> refuse_at{-1};
// Allocations counted since arming, shared by all threads; fetch_add gives each allocation its own
// ordinal.
std::atomic<long> counted{0};
// Set on the refusal and cleared only by arm_allocation_seam.
std::atomic<bool> refused{false};

#ifdef CORVANTA_SEAM_FROM_ENVIRONMENT
// Standard error without stdio, which may allocate.
void say(const char* text, long n) {
  // Digits are filled from the end of the buffer, so for n = 42 the loop stores '2' then '4' and
  // leaves k at 22.
  char digits[24];
  size_t k = sizeof digits;
  do {
    digits[--k] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && k > 0);
  (void)!write(2, text, std::strlen(text));
  (void)!write(2, digits + k, sizeof digits - k);
  (void)!write(2, "\n", 1);
}

// Runs before main when the library is loaded; a value that atol cannot read gives 0, which counts
// without refusing.
__attribute__((constructor)) void arm_from_environment() {
  if (const char* n = std::getenv("CORVANTA_TEST_REFUSE_ALLOCATION"))
    corvanta::testing::arm_allocation_seam(std::atol(n));
}
#endif

void* allocate(std::size_t n, std::size_t align, bool refusable = true) {
  const long at = refuse_at.load(std::memory_order_relaxed);
  // Only allocations inside a parallel region (level above 0) count, and only while armed.
  if (refusable && at >= 0 && omp_get_level() > 0) {
    // The 1-based ordinal of this allocation. With at = 0 no ordinal matches, and once the counter
    // has passed at no later one matches, so at most one allocation is refused per arming.
    const long k = counted.fetch_add(1) + 1;
    if (k == at) {
      refused = true;
#ifdef CORVANTA_SEAM_FROM_ENVIRONMENT
      say("refused allocation ", k);
#endif
      throw std::bad_alloc();
    }
  }
  void* p = nullptr;
  // Asks for one byte, because malloc(0) may return null, which would be taken as a failure below.
  if (n == 0) n = 1;
  // The unaligned forms pass 0, so they and any fundamental alignment use malloc; larger
  // alignments use posix_memalign, whose memory free also releases.
  if (align <= alignof(std::max_align_t))
    p = std::malloc(n);
  else if (posix_memalign(&p, align, n) != 0)
    p = nullptr;
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Passes refusable = false, so only real exhaustion yields nullptr here.
void* allocate_or_null(std::size_t n, std::size_t align) noexcept {
  try {
    return allocate(n, align, false);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

namespace corvanta::testing {

// Storing -1 first stops other threads from counting while the counter and flag are reset; storing
// n last arms the seam.
void arm_allocation_seam(long n) {
  refuse_at = -1;
  counted = 0;
  refused = false;
  refuse_at = n;
}

// The counter and flag are kept, so allocation_refused still reports a refusal after disarming.
void disarm_allocation_seam() { refuse_at = -1; }

bool allocation_refused() { return refused.load(); }

}  // namespace corvanta::testing

// Every form of the global operator new and delete, so that none reaches the
// standard library's own.
void* operator new(std::size_t n) { return allocate(n, 0); }
void* operator new[](std::size_t n) { return allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, std::size_t(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return allocate_or_null(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_or_null(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_or_null(n, std::size_t(a));
}
// Not inlined, so that the compiler does not take free() for a mismatch.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
// The size and alignment arguments are ignored because free needs neither.
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::align_val_t,
                                               const std::nothrow_t&) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::align_val_t,
                                                 const std::nothrow_t&) noexcept {
  std::free(p);
}
