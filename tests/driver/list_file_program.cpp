// A program given as a batch list file in the tests: were the driver ever to
// run its list file, this leaves a file behind to say so.

#include <cstdio>

int main() {
  std::FILE* f = std::fopen("list-file-ran", "w");
  if (f != nullptr) std::fclose(f);
  return 0;
}
