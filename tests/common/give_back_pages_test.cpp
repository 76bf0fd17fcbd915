#include "common/give_back_pages.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <omp.h>

#include <cstdlib>
#include <cstring>

namespace corvanta {
namespace {

// The team size a test sets, put back however the test ends.
struct Threads {
  explicit Threads(int n) { omp_set_num_threads(n); }
  ~Threads() { omp_set_num_threads(saved); }
  int saved = omp_get_max_threads();
};

// A block of several whole pieces plus odd ends, between two neighbours,
// given back from odd addresses inside it and, as the engine does with its
// arrays, over the whole size the allocator reports. Both for blocks mapped
// on their own and for blocks the allocator carves from its heap, where the
// neighbours' records lie right next to the block. Everything before the
// first whole page and after the last, and both neighbours, keep their
// bytes, and all three are still freed cleanly.
TEST(GiveBackPages, GivesBackOnlyTheWholePagesInsideTheBlock) {
  const Threads threads(4);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t bytes = (size_t{9} << 20) + 3 * page + 123;
  struct Case {
    const char* what;
    bool heap;
    size_t skip, cut;  // bytes left out at the start and the end
  };
  const Case cases[] = {
      {"mapped, odd ends", false, 7, 11},
      {"mapped, the allocator's size", false, 0, 0},
      {"heap, odd ends", true, 7, 11},
      {"heap, the allocator's size", true, 0, 0},
  };
  const auto address = [](const unsigned char* p) { return reinterpret_cast<uintptr_t>(p); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Blocks below the threshold come from the heap (an allocator that
    // takes no such setting keeps its own layout).
    mallopt(M_MMAP_THRESHOLD, c.heap ? 32 << 20 : 128 << 10);
    auto* before = static_cast<unsigned char*>(std::malloc(bytes));
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    auto* after = static_cast<unsigned char*>(std::malloc(bytes));
    ASSERT_NE(before, nullptr);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(after, nullptr);
    const size_t usable = malloc_usable_size(block);
    std::memset(before, 0x5a, bytes);
    std::memset(block, 0xa5, usable);
    std::memset(after, 0x5a, bytes);

    unsigned char* from = block + c.skip;
    const size_t given = (c.skip == 0 && c.cut == 0 ? usable : bytes) - c.skip - c.cut;
    give_back_pages(from, given);

    const uintptr_t first = (address(from) + page - 1) / page * page;
    const uintptr_t end = (address(from) + given) / page * page;
    ASSERT_LT(first, end);
    size_t wrong = 0, cleared = 0;
    for (size_t i = 0; i < usable; ++i) {
      const uintptr_t a = address(block + i);
      const bool inside = a >= first && a < end;
      wrong += block[i] != (inside ? 0 : 0xa5);
      cleared += inside;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GE(cleared, size_t{8} << 20);
    for (const unsigned char* n : {before, after}) {
      size_t changed = 0;
      for (size_t i = 0; i < bytes; ++i) changed += n[i] != 0x5a;
      EXPECT_EQ(changed, 0u);
    }
    std::free(before);
    std::free(block);
    std::free(after);
  }
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
}

}  // namespace
}  // namespace corvanta
