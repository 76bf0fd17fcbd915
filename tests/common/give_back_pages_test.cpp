#include "common/give_back_pages.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <cstring>

namespace corvanta {
namespace {

// A block of several whole pieces plus odd ends, between two neighbours,
// given back from odd addresses inside it: everything before its first
// whole page and after its last, and both neighbours, keep their bytes, and
// all three are still freed cleanly (the allocator's records survive).
TEST(GiveBackPages, GivesBackOnlyTheWholePagesInsideTheBlock) {
  const int threads = omp_get_max_threads();
  omp_set_num_threads(4);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t bytes = (size_t{9} << 20) + 3 * page + 123;
  auto* before = static_cast<unsigned char*>(std::malloc(bytes));
  auto* block = static_cast<unsigned char*>(std::malloc(bytes));
  auto* after = static_cast<unsigned char*>(std::malloc(bytes));
  ASSERT_NE(before, nullptr);
  ASSERT_NE(block, nullptr);
  ASSERT_NE(after, nullptr);
  std::memset(before, 0x5a, bytes);
  std::memset(block, 0xa5, bytes);
  std::memset(after, 0x5a, bytes);

  const size_t skip = 7;        // the block given back starts mid-page...
  const size_t given = bytes - skip - 11;  // ...and ends mid-page
  unsigned char* from = block + skip;
  give_back_pages(from, given);

  const auto address = [](const unsigned char* p) { return reinterpret_cast<uintptr_t>(p); };
  const uintptr_t first = (address(from) + page - 1) / page * page;
  const uintptr_t end = (address(from) + given) / page * page;
  ASSERT_LT(first, end);
  size_t kept = 0, cleared = 0, wrong = 0;
  for (size_t i = 0; i < bytes; ++i) {
    const uintptr_t a = address(block + i);
    if (a >= first && a < end) {
      wrong += block[i] != 0;
      ++cleared;
    } else {
      wrong += block[i] != 0xa5;
      ++kept;
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(kept, skip);  // the partial pages at both ends
  EXPECT_GE(cleared, size_t{8} << 20);
  for (const unsigned char* n : {before, after}) {
    size_t changed = 0;
    for (size_t i = 0; i < bytes; ++i) changed += n[i] != 0x5a;
    EXPECT_EQ(changed, 0u);
  }
  std::free(before);
  std::free(block);
  std::free(after);
  omp_set_num_threads(threads);
}

}  // namespace
}  // namespace corvanta
