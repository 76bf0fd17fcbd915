#pragma once
// Events drawn into a standard run's image, and the candidates a picking run
// wrote to its picks file, for tests that run the whole engine.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/engine_caller.h"
#include "tests/support/temp_dir.h"

namespace corvanta::testing {

struct Candidate {
  float TRIAL;
  int32_t ICOL, IROW;
  float SDEV, AMP, CONT;
  int32_t IWIDTH;
  float ROUGH;
};
static_assert(sizeof(Candidate) == 32);

// Runs the engine while an open descriptor holds on to the picks file, which
// the engine fills in place and deletes after ranking (a second name would
// make the engine refuse the file). Returns the file's bytes.
inline std::string run_keeping_picks(StandardRun& run) {
  write_file("PICKS.fil", "");
  const int kept = ::open("PICKS.fil", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(kept, 0);
  call_engine(run);
  std::string bytes;
  char buf[65536];
  for (ssize_t n; (n = ::pread(kept, buf, sizeof buf, off_t(bytes.size()))) > 0;)
    bytes.append(buf, size_t(n));
  ::close(kept);
  return bytes;
}

// The candidates after the two header records; every record framed by its
// length, 32 bytes, before and after.
inline std::vector<Candidate> candidates(const std::string& bytes) {
  std::vector<Candidate> out;
  size_t at = 0;
  for (int record = 0; at + 4 <= bytes.size(); ++record) {
    uint32_t n = 0, tail = 0;
    std::memcpy(&n, bytes.data() + at, 4);
    EXPECT_LE(at + 8 + n, bytes.size());
    if (at + 8 + n > bytes.size()) break;
    std::memcpy(&tail, bytes.data() + at + 4 + n, 4);
    EXPECT_EQ(tail, n);
    if (record >= 2) {
      EXPECT_EQ(n, 32u);
      Candidate c;
      std::memcpy(&c, bytes.data() + at + 4, sizeof c);
      out.push_back(c);
    }
    at += 8 + n;
  }
  EXPECT_EQ(at, bytes.size());
  return out;
}

// Adds `v` along a sinusoid of half-height `a` rows that starts at column N0
// on data row `row0` and goes deeper over the next quarter turn; rows grow
// with depth. The image's columns span a full turn.
inline void plant_sinusoid(StandardRun& run, int32_t a, int32_t N0, int32_t row0, float v) {
  const int32_t cols = run.params.iSrcNbCol;
  for (int32_t p = 0; p < cols; ++p) {
    const int32_t q = int32_t(std::lround(a * std::sin(2.0 * M_PI * p / cols)));
    run.data((N0 - 1 + p) % cols + 1, row0 + q) += v;
  }
}

// Adds `v` to two bands of 2 * half_width + 1 columns centred on column c0
// and half a turn away, over data rows first to last.
inline void plant_breakout(StandardRun& run, int32_t c0, int32_t half_width, int32_t first,
                           int32_t last, float v) {
  const int32_t cols = run.params.iSrcNbCol;
  for (int32_t half : {0, cols / 2})
    for (int32_t u = -half_width; u <= half_width; ++u)
      for (int32_t r = first; r <= last; ++r)
        run.data((c0 - 1 + half + u + cols) % cols + 1, r) += v;
}

}  // namespace corvanta::testing
