#pragma once
// One column of the sinusoid search, for one width: its window sums widened,
// its window contrasts, and its rows that pass the cheap tests (blanking,
// contrast threshold, strict maximum among the neighbours). Column pointers
// are 0-based: element row - 1 is the row.

#include <cstdint>
#include <vector>

namespace corvanta {

// A row of a column that passes the cheap tests, with its window contrast.
struct Candidate {
  int32_t K;
  float contrast;
};

// Rows first..last of the window sums t gain the sum, k = 1..J in turn, of
// response r a + k rows below and a + k rows above.
void widen_column(float* t, const float* r, int32_t first, int32_t last, int32_t a, int32_t J);

// Window contrasts D(r) = T(r) - (T(r - W) + T(r + W)) / 2 of rows
// first..last of the window sums t, into d[0..].
void column_contrasts(const float* t, int32_t first, int32_t last, int32_t W, float* d);

// Rows r1..r2 of a column that pass the cheap tests, appended to `out`:
// not blanked, contrast over W at least AMPMIN (not below `least`, which is
// contrast_threshold(AMPMIN, W)), strictly above the contrasts of the rows
// above and below and, for inclined events, of the six neighbours in the
// columns to either side. dl, dc, dr hold the contrasts of the left, own and
// right columns from row r1 - 1 on; blanked the marks of the rows from JSS
// on. False when the list cannot grow.
bool column_candidates(const float* dl, const float* dc, const float* dr, const int32_t* blanked,
                       int32_t JSS, int32_t r1, int32_t r2, float least, bool inclined,
                       std::vector<Candidate>& out) noexcept;

// Keeps the candidates of one column whose contrast is also strictly above
// the neighbouring column's `n` in the row above, its own row and the row
// below (rows from r1 - 1 on): the test of that neighbour, left out when
// the list was made.
void keep_above(std::vector<Candidate>& list, const float* n, int32_t r1);

}  // namespace corvanta
