#pragma once
// While the object lives this process can open only `n` more files: the
// next open fails with EMFILE. For the failure paths of files that cannot
// be opened, which permissions cannot show to a test running as root.

#include <sys/resource.h>

namespace corvanta::testing {

class DescriptorsLeft {
 public:
  explicit DescriptorsLeft(int n);
  ~DescriptorsLeft();  // gives the limit back
  DescriptorsLeft(const DescriptorsLeft&) = delete;
  DescriptorsLeft& operator=(const DescriptorsLeft&) = delete;

 private:
  rlimit saved_{};
};

}  // namespace corvanta::testing
