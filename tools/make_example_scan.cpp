// make_example_scan <file> [rows] [columns]: writes the synthetic example
// image (default 2,000 rows of 180 columns every 2.5 mm from 1000 m).

#include <cstdio>
#include <cstdlib>

#include "tools/example_scan.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s <file> [rows] [columns]\n", argv[0]);
    return 2;
  }
  corvanta::example::ExampleScan scan;
  if (argc > 2) scan.rows = std::atoll(argv[2]);
  if (argc > 3) scan.columns = std::atoi(argv[3]);
  if (scan.rows < 2 || scan.columns < 2) {
    std::fprintf(stderr, "%s: at least 2 rows and 2 columns\n", argv[0]);
    return 2;
  }
  if (!corvanta::example::write_example_scan(argv[1], scan)) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
