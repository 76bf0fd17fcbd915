#include "tests/support/descriptors_left.h"

#include <fcntl.h>

#include <cerrno>

namespace corvanta::testing {

DescriptorsLeft::DescriptorsLeft(int n) {
  ::getrlimit(RLIMIT_NOFILE, &saved_);
  // The limit just above the n-th free descriptor number.
  int limit = 0;
  for (int free = 0; free < n; ++limit)
    if (::fcntl(limit, F_GETFD) == -1 && errno == EBADF) ++free;
  rlimit lowered = saved_;
  lowered.rlim_cur = static_cast<rlim_t>(limit);
  ::setrlimit(RLIMIT_NOFILE, &lowered);
}

DescriptorsLeft::~DescriptorsLeft() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

}  // namespace corvanta::testing
