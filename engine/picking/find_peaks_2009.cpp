#include "engine/picking/find_peaks_2009.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <utility>

#include <omp.h>
#include <string>

#include "common/rounding.h"
#include "engine/modules/cpu_targets.h"
#include "engine/modules/lanes.h"
#include "engine/modules/error_codes.h"
#include "engine/modules/module_variables.h"
#include "engine/picking/picks_file.h"
#include "engine/picking/search_support.h"
#include "engine/picking/trace_stats.h"

namespace corvanta {

namespace {

// True when 1.5 W rows of side windows leave no candidate row between JSS and JFF.
bool too_tall(int32_t W, int32_t JSS, int32_t JFF) {
  const int64_t t = trunc_sat(1.5f * static_cast<float>(W));
  return 2 * t + 2 > int64_t{JFF} - JSS;
}

// Rows JSS..JFF that lie in a blanked interval (JBLANKU > JBLANKL blanks
// nothing), 1 for a blanked row; whole words, read eight at a time.
std::vector<int32_t> blanked_rows(int32_t JSS, int32_t JFF) {
  const int64_t rows = int64_t{JFF} - JSS + 1;
  std::vector<int32_t> edges(size_t(rows) + 1, 0);
  const int32_t n = MODULE_BLANKED_ZONES_mp_NBLANKED;
  if (n > 0 && MODULE_BLANKED_ZONES_mp_JBLANKU != nullptr &&
      MODULE_BLANKED_ZONES_mp_JBLANKL != nullptr) {
    for (int32_t m = 0; m < n; ++m) {
      const int64_t lo = std::max<int64_t>(MODULE_BLANKED_ZONES_mp_JBLANKU[m], JSS);
      const int64_t hi = std::min<int64_t>(MODULE_BLANKED_ZONES_mp_JBLANKL[m], JFF);
      if (lo > hi) continue;
      ++edges[size_t(lo - JSS)];
      --edges[size_t(hi - JSS + 1)];
    }
  }
  std::vector<int32_t> blanked(size_t(rows), 0);
  int32_t depth = 0;
  for (int64_t i = 0; i < rows; ++i) {
    depth += edges[size_t(i)];
    blanked[size_t(i)] = depth > 0;
  }
  return blanked;
}

// Window weights of width W for the roughness: 1 at both ends, falling
// linearly to 0 at the centre row.
void fill_weights(std::vector<float>& c, int32_t W, float THICK) {
  c.assign(size_t(W), 0.0f);
  if (W == 1) {
    c[0] = 1.0f;
    return;
  }
  const int32_t h = W / 2;
  if (THICK < -1.0f)
    for (int32_t k = 1; k <= h; ++k) {
      const float v = static_cast<float>((h + 1 - k) * 2) / static_cast<float>(W - 1);
      c[size_t(k - 1)] = v;
      c[size_t(W - k)] = v;
    }
}


// One column of the window sums widened by J rows above and below: rows
// first..last of t gain the sum, k = 1..J in turn, of r a + k rows below
// and a + k rows above (column pointers, index = row - 1). Each row's sum
// is a chain of J additions; 32 rows at once keep four chains going side by
// side, so that each addition need not wait for the one before.
CORVANTA_CLONES void widen_column(float* t, const float* r, int32_t first, int32_t last,
                                  int32_t a, int32_t J) {
  int32_t row = first;
  for (; row + 32 <= last + 1; row += 32) {
    V8 sum[4] = {};
    for (int32_t k = 1; k <= J; ++k) {
      const float* below = r + row + a + k;
      const float* above = r + row - a - k;
      for (int32_t q = 0; q < 4; ++q) sum[q] += load8(below + 8 * q) + load8(above + 8 * q);
    }
    for (int32_t q = 0; q < 4; ++q) store8(t + row + 8 * q, load8(t + row + 8 * q) + sum[q]);
  }
  for (; row + 8 <= last + 1; row += 8) {
    V8 sum{};
    for (int32_t k = 1; k <= J; ++k) sum += load8(r + row + a + k) + load8(r + row - a - k);
    store8(t + row, load8(t + row) + sum);
  }
  for (; row <= last; ++row) {
    float sum = 0.0f;
    for (int32_t k = 1; k <= J; ++k) sum += r[row + a + k] + r[row - a - k];
    t[row] += sum;
  }
}

// Window contrasts D(r) = T(r) - (T(r - W) + T(r + W)) / 2 of one column
// (index = row - 1) for rows first..last (the same indices), into d[0..].
CORVANTA_CLONES void column_contrasts(const float* t, int32_t first, int32_t last, int32_t W,
                                      float* d) {
  int32_t row = first;
  for (; row + 8 <= last + 1; row += 8)
    store8(d + (row - first),
           load8(t + row) - (load8(t + row - W) + load8(t + row + W)) / 2.0f);
  for (; row <= last; ++row) d[row - first] = t[row] - (t[row - W] + t[row + W]) / 2.0f;
}

struct Candidate {
  int32_t K;
  float contrast;
};

// Value i of a contrast line, or values i..i+7.
LANES_INLINE float at1(const float* line, size_t i) { return line[i]; }
LANES_INLINE V8 at8(const float* line, size_t i) { return load8(line + i); }

// The cheap tests of the contrast d at index i of the own line dc (see
// column_candidates), as one row (float) or eight (V8); a NaN contrast
// fails no test, as in the one-row form.
// `least` is contrast_threshold(AMPMIN, W): d < least is d / W < AMPMIN.
template <class V, V (*at)(const float*, size_t)>
LANES_INLINE auto cheap_tests(const float* dl, const float* dc, const float* dr, size_t i,
                              float least, bool inclined) {
  const V d = at(dc, i);
  auto m = !(d < least) && !(at(dc, i - 1) >= d) && !(at(dc, i + 1) >= d);
  if (inclined)
    m = m && !(at(dl, i - 1) >= d) && !(at(dl, i) >= d) && !(at(dl, i + 1) >= d) &&
        !(at(dr, i - 1) >= d) && !(at(dr, i) >= d) && !(at(dr, i + 1) >= d);
  return m;
}

// Rows r1..r2 of one column that pass the cheap tests: not blanked, contrast
// over W at least AMPMIN (d not below `least`), strictly above the contrasts of the rows above and
// below and, for inclined events, of the six neighbours in the columns to
// either side. dl, dc, dr hold the contrasts of the left, own and right
// columns from row r1 - 1 on; blanked the marks of the rows from JSS on.
// Eight rows at once. False when the list cannot grow: built twice, it must
// throw nothing (see CORVANTA_CLONES).
CORVANTA_CLONES bool column_candidates(
    const float* dl, const float* dc, const float* dr, const int32_t* blanked, int32_t JSS,
    int32_t r1, int32_t r2, float least, bool inclined, std::vector<Candidate>& out) noexcept {
  try {
    int32_t K = r1;
    for (; K + 8 <= r2 + 1; K += 8) {
      const size_t i = size_t(K - r1 + 1);  // row K in the contrast lines
      // Most rows fall below the threshold; their neighbours go unread.
      if (!any(!(at8(dc, i) < least))) continue;
      I8 free;
      __builtin_memcpy(&free, blanked + (K - JSS), sizeof free);
      const I8 m = (free == 0) & cheap_tests<V8, at8>(dl, dc, dr, i, least, inclined);
      if (!any(m)) continue;
      for (int32_t t = 0; t < 8; ++t)
        if (m[t]) out.push_back({K + t, dc[i + size_t(t)]});
    }
    for (; K <= r2; ++K) {
      const size_t i = size_t(K - r1 + 1);
      if (!blanked[K - JSS] && cheap_tests<float, at1>(dl, dc, dr, i, least, inclined))
        out.push_back({K, dc[i]});
    }
  } catch (...) {
    return false;
  }
  return true;
}

// One width of the search: the rows its sums are widened by, the rows
// summed before it, and the candidate rows r1..r2.
struct WidthStep {
  int32_t W, J, a;
  int32_t r1, r2;
  float least;  // contrast_threshold(AMPMIN, W)
};

// What the cheap tests of a group of neighbouring widths read and write.
struct WidthSearch {
  StoreView T, R;
  int32_t IS, LAST, LX, JSS, JFF;
  bool inclined;
  const int32_t* blanked;  // from row JSS
  std::span<const WidthStep> steps;
};

// The columns go to the threads in chunks, several a thread, taken as
// threads come free: a thread slowed by other work then takes fewer.
constexpr size_t kChunksPerThread = 4;

// Contrast lines per width, counted per thread: three rolling and one
// spare, and the first and last column of each of its chunks.
constexpr size_t kLinesPerWidth = 4 + 2 * kChunksPerThread;

// Widths searched in one pass over the columns: a column's sums and image
// stay in cache from one width to the next, where a pass per width would
// bring them from memory again for each. As many as keep a thread's
// contrast lines within kPassLineBytes, and the group's candidate lists,
// which live together, within kPassCandidateBytes; at least one.
constexpr size_t kWidthsPerPass = 4;
constexpr size_t kPassLineBytes = size_t{16} << 20;
constexpr size_t kPassCandidateBytes = size_t{256} << 20;

// Keeps the candidates of one column whose contrast is also strictly above
// the neighbouring column's `n` in the row above, its own row and the row
// below (rows from r1 - 1 on): the test of that neighbour, left out when
// the list was made.
void keep_above(std::vector<Candidate>& list, const float* n, int32_t r1) {
  std::erase_if(list, [&](const Candidate& c) {
    const size_t i = size_t(c.K - r1 + 1);
    return n[i - 1] >= c.contrast || n[i] >= c.contrast || n[i + 1] >= c.contrast;
  });
}

// The sums widened by J rows above and below (when J > 0) and the cheap
// tests of every column IS..LAST, for each width of the group in turn,
// each column's candidates into its list of that width. Each chunk of
// columns is gone through once: for each width, widen a column, work out
// its contrasts, test the column before it (whose neighbours' contrasts
// are then at hand). The first and last column of a chunk are tested
// against their neighbours within the chunk only, and against their outer
// neighbours once every chunk is widened: an outer neighbour in another
// chunk has its contrasts of each width kept by that chunk, as its sums
// have gone on to the next width. False when memory ran out.
bool search_columns(const WidthSearch& w,
                    std::vector<std::vector<std::vector<Candidate>>>& candidates,
                    std::vector<float, UninitialisedAllocator<float>>& all_lines) {
  // Column c of a store; element row - 1 is the row.
  const auto column = [](const StoreView& store, int32_t c) {
    return store.data + size_t(c - 1) * store.JDIM;
  };
  const size_t widths = w.steps.size();
  // Contrasts of rows r1 - 1..r2 + 1 of each width, and where that width's
  // line lies in a set of lines.
  std::vector<size_t> rows(widths), offset(widths);
  size_t per_set = 0;  // one line of each width
  for (size_t g = 0; g < widths; ++g) {
    rows[g] = size_t(w.steps[g].r2 - w.steps[g].r1 + 3);
    offset[g] = per_set;
    per_set += rows[g];
  }
  const int32_t count = std::max(w.LAST - w.IS + 1, 0);
  const int32_t team = std::max(omp_get_max_threads(), 1);
  const int32_t chunks = std::min(count, team * int32_t{kChunksPerThread});
  // Sets of lines: four per thread (rolling 0..2, spare 3), two per chunk
  // (its first column, its last), then one of NaN, a neighbour that fails
  // no test. They are kept from one group and trial to the next: giving
  // them back and taking them again would clear their pages anew each time.
  const int32_t threads = std::max(std::min(team, chunks), 1);
  const size_t thread_sets = size_t(threads) * 4;
  const size_t sets = thread_sets + size_t(chunks) * 2 + 1;
  try {
    if (all_lines.capacity() < sets * per_set) all_lines = {};
    all_lines.resize(sets * per_set);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Line `set` of width g.
  const auto line_of = [&](size_t set, size_t g) {
    return all_lines.data() + set * per_set + offset[g];
  };
  const auto thread_line = [&](int32_t t, size_t k, size_t g) {
    return line_of(size_t(t) * 4 + k, g);
  };
  const auto first_line = [&](int32_t k, size_t g) {
    return line_of(thread_sets + 2 * size_t(k), g);
  };
  const auto last_line = [&](int32_t k, size_t g) {
    return line_of(thread_sets + 2 * size_t(k) + 1, g);
  };
  float* const none = line_of(sets - 1, 0);
  std::fill_n(none, per_set, std::numeric_limits<float>::quiet_NaN());
  // The columns of chunk k.
  const auto chunk_of = [&](int32_t k) {
    const int32_t share = count / chunks;
    const int32_t extra = count % chunks;
    const int32_t first = w.IS + k * share + std::min(k, extra);
    return std::pair{first, first + share + (k < extra ? 1 : 0) - 1};
  };
  std::atomic<bool> failed{false};
  std::atomic<bool> outer_failed{false};
#pragma omp parallel num_threads(threads)
  {
    const int32_t me = omp_get_thread_num();
    const auto contrasts = [&](size_t g, int32_t c, float* d) {
      column_contrasts(column(w.T, c), w.steps[g].r1 - 2, w.steps[g].r2, w.steps[g].W, d);
    };
    const auto test = [&](size_t g, int32_t c, const float* dl, const float* dc, const float* dr) {
      const WidthStep& st = w.steps[g];
      std::vector<Candidate>& list = candidates[g][size_t(c - 1)];
      if (!column_candidates(dl, dc, dr, w.blanked, w.JSS, st.r1, st.r2, st.least, w.inclined,
                             list))
        throw std::bad_alloc();
    };
#pragma omp for schedule(dynamic)
    for (int32_t k = 0; k < chunks; ++k) {
      // Plain names rather than a structured binding: the lambdas below
      // capture them, which clang before 16 refuses.
      const std::pair<int32_t, int32_t> chunk = chunk_of(k);
      const int32_t first = chunk.first, last = chunk.second;
      try {
        for (int32_t c = first; c <= last; ++c) {
          for (size_t g = 0; g < widths; ++g) {
            const WidthStep& st = w.steps[g];
            const int32_t h = st.W / 2;
            candidates[g][size_t(c - 1)].clear();
            if (st.J > 0)
              widen_column(column(w.T, c), column(w.R, c), w.JSS + h - 1, w.JFF - h - 1, st.a,
                           st.J);
            const auto roll = [&](int32_t col) {
              return thread_line(me, size_t(col - first) % 3, g);
            };
            float* d = roll(c);
            contrasts(g, c, d);
            if (!w.inclined) {
              test(g, c, d, d, d);
              continue;
            }
            if (c == first) std::copy_n(d, rows[g], first_line(k, g));
            if (c == last) std::copy_n(d, rows[g], last_line(k, g));
            if (c - 1 > first) test(g, c - 1, roll(c - 2), roll(c - 1), d);
            if (c == first + 1) test(g, first, none, roll(first), d);
            if (c == last) test(g, last, first == last ? none : roll(last - 1), d, none);
          }
        }
      } catch (...) {
        failed = true;  // nothing may throw out of the region
      }
    }
    if (w.inclined && !failed) {
      // The contrasts of width g of column o beside a chunk: kept by the
      // chunk that holds o, or worked out into the spare line from sums that
      // no chunk widens.
      const auto outer = [&](size_t g, int32_t o) -> const float* {
        if (o >= w.IS && o <= w.LAST)
          for (int32_t k = 0; k < chunks; ++k) {
            const auto [f, l] = chunk_of(k);
            if (o == f) return first_line(k, g);
            if (o == l) return last_line(k, g);
          }
        float* spare = thread_line(me, 3, g);
        contrasts(g, o, spare);
        return spare;
      };
#pragma omp for schedule(dynamic)
      for (int32_t k = 0; k < chunks; ++k) {
        const auto [first, last] = chunk_of(k);
        try {
          for (size_t g = 0; g < widths; ++g) {
            const int32_t r1 = w.steps[g].r1;
            keep_above(candidates[g][size_t(first - 1)], outer(g, left_of(first, w.LX)), r1);
            keep_above(candidates[g][size_t(last - 1)], outer(g, right_of(last, w.LX)), r1);
          }
        } catch (...) {
          // Not in `failed`: that decides whether a thread meets this loop,
          // and every thread of the team must meet it.
          outer_failed = true;
        }
      }
    }
  }
  return !failed && !outer_failed;
}

}  // namespace

float contrast_threshold(float AMPMIN, int32_t W) {
  const float fw = static_cast<float>(W);
  if (std::isnan(AMPMIN) || AMPMIN == -std::numeric_limits<float>::infinity())
    return -std::numeric_limits<float>::infinity();  // no contrast is below
  if (AMPMIN == std::numeric_limits<float>::infinity())
    return std::numeric_limits<float>::infinity();  // every finite one is
  // Floats in their order as integers (both zeros at 0); -infinity is below
  // and +infinity is not, so bisection finds the least float that is not.
  const auto key = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x80000000u) != 0 ? -int64_t(u & 0x7fffffffu) : int64_t(u);
  };
  const auto value = [](int64_t k) {
    const uint32_t u = k < 0 ? uint32_t(-k) | 0x80000000u : uint32_t(k);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
  };
  int64_t below = key(-std::numeric_limits<float>::infinity());
  int64_t not_below = key(std::numeric_limits<float>::infinity());
  while (not_below - below > 1) {
    const int64_t mid = below + (not_below - below) / 2;
    if (value(mid) / fw < AMPMIN)
      below = mid;
    else
      not_below = mid;
  }
  return value(not_below);
}

std::vector<int32_t> window_widths(int32_t NAPP, int32_t JSS, int32_t JFF) {
  std::vector<int32_t> widths{1};
  int32_t s = 2;
  while (widths.back() < NAPP && !too_tall(widths.back(), JSS, JFF)) {
    const int32_t F = widths.back();
    if (static_cast<float>(s) / static_cast<float>(F) < 0.1f) s += 2;
    widths.push_back(F + s);
  }
  return widths;
}

void FIND_PEAKS_2009(EngineState& S, std::FILE* picks, float CA, int32_t PKPIK, int32_t NPIX,
                     std::span<const TracePixel> pixels, float AMPMIN, float DCT, int32_t NBDATA,
                     int32_t NBCOL, std::span<const float> SrcImage, float MINW, float APPMAX,
                     float THICK, int32_t& IERR) {
  const int32_t LX = MODULE_PARAMETERS_mp_LX;
  const int32_t JSS = S.JSS;
  const int32_t JFF = S.JFF;
  MODULE_STORE_DIMENSIONS_mp_JSS = JSS;
  MODULE_STORE_DIMENSIONS_mp_JFF = JFF;
  const int32_t LAST = CA > 89.9f ? S.IS : S.IF;
  const bool inclined = CA < 89.9f;

  const int32_t NAPP = std::max(nint_sat(APPMAX / S.DY), 1);
  S.listing.blank();
  S.listing.ff("Max apparent thickness equates to ", NAPP, " pixels");

  if (!stores_cover_grid(S, true, IERR)) return;
  if (NBDATA < 1 || NBCOL < LX || SrcImage.size() < size_t(NBDATA) * size_t(NBCOL)) {
    raise_own_error(S.listing, kErrSearchGrid,
                    "NBDATA=" + std::to_string(NBDATA) + " NBCOL=" + std::to_string(NBCOL) +
                        " LX=" + std::to_string(LX),
                    IERR);
    return;
  }

  try {
    const size_t npix = std::min(size_t(std::max(NPIX, 0)), pixels.size());
    const int32_t JC = (JSS + JFF) / 2;
    std::vector<int32_t> col_off(npix);
    std::vector<int32_t> row_off(npix);
    for (size_t i = 0; i < npix; ++i) {
      // Taken modulo LX here, so that a trace column is one addition and at
      // most one subtraction away from the candidate's column.
      const int64_t off = (int64_t{nint_sat(pixels[i].col)} - 1) % LX;
      col_off[i] = static_cast<int32_t>(off < 0 ? off + LX : off);
      row_off[i] = nint_sat(pixels[i].row) - JC;
    }
    // Where each trace point of a candidate group lies in the trace point
    // values, from the group's row: row offset times the row stride plus
    // the column of lane 0, for each group of eight columns.
    const int32_t stride = LX + 8;
    const int32_t npix32 = static_cast<int32_t>(npix);
    int32_t min_row_off = 0, max_row_off = 0;
    if (npix > 0) {
      min_row_off = *std::min_element(row_off.begin(), row_off.end());
      max_row_off = *std::max_element(row_off.begin(), row_off.end());
    }
    std::vector<std::vector<int64_t>> block_offsets(size_t((LX + 7) / 8));
    for (size_t b = 0; b < block_offsets.size(); ++b) {
      block_offsets[b].resize(npix);
      for (size_t i = 0; i < npix; ++i)
        block_offsets[b][i] = int64_t{row_off[i]} * stride + (int64_t(8 * b) + col_off[i]) % LX;
    }
    const std::vector<int32_t> blanked = blanked_rows(JSS, JFF);
    const std::vector<int32_t> widths = window_widths(NAPP, JSS, JFF);
    const StoreView R{MODULE_RSTORE_mp_RSTORE, size_t(MODULE_STORE_DIMENSIONS_mp_JDIM)};
    const StoreView T{MODULE_TSTORE_mp_TSTORE, size_t(MODULE_STORE_DIMENSIONS_mp_JDIM)};
    ColumnRecords found(LX);
    std::vector<float> weights;
    WindowSums sums(NBDATA, LX, S.window_sums);
    std::vector<WindowSums::Run> needed;  // top rows whose window sums are asked for
    const bool rough = THICK < -1.0f;
    const float pk = static_cast<float>(PKPIK);

    // The widths searched, each widened from the one before: a width
    // below MINW is passed over (the next one widens by both), and none
    // from the first that leaves no candidate row on.
    std::vector<WidthStep> steps;
    {
      int32_t prev = 1;
      int32_t a = 0;  // half-rows already summed into TSTORE
      for (const int32_t W : widths) {
        const int32_t J = (W - prev) / 2;
        if (static_cast<float>(W) < MINW) continue;
        if (too_tall(W, JSS, JFF)) break;
        const int32_t t15 = trunc_sat(1.5f * static_cast<float>(W));
        steps.push_back({W, J, a, JSS + t15 + 1, JFF - 1 - t15, contrast_threshold(AMPMIN, W)});
        a += J;
        prev = W;
      }
    }
    // Each thread's rows of the trace statistics, by its number.
    std::vector<TraceRowsStore> row_stores(size_t(std::max(omp_get_max_threads(), 1)));
    std::vector<std::vector<std::vector<Candidate>>> group_candidates(
        kWidthsPerPass, std::vector<std::vector<Candidate>>(static_cast<size_t>(LX)));
    size_t group_first = 0;
    size_t group_end = 0;
    // The most candidates a width has given so far; before the first, one
    // in eight positions, about what noise gives with no amplitude floor.
    size_t most_candidates = size_t(std::max(LAST - S.IS + 1, 0)) *
                             size_t(std::max(JFF - JSS + 1, 0)) / 8;
    bool searched = false;
    for (size_t step = 0; step < steps.size(); ++step) {
      const int32_t W = steps[step].W;
      const int32_t h = W / 2;
      const int32_t r1 = steps[step].r1;
      const int32_t r2 = steps[step].r2;
      fill_weights(weights, W, THICK);

      // Widen the sums by J rows above and below. Every row whose sum a
      // contrast may read (JSS+h..JFF-h) is widened, so no side window is
      // left holding the sum of a narrower width. Then the cheap tests,
      // for every position; the trace statistics, the costly step, only
      // for those that pass. A group of widths is searched at once.
      if (step == group_end) {
        size_t n = 0;
        size_t bytes = 0;
        size_t candidate_bytes = 0;
        while (step + n < steps.size() && n < kWidthsPerPass) {
          const WidthStep& next = steps[step + n];
          bytes += kLinesPerWidth * size_t(next.r2 - next.r1 + 3) * sizeof(float);
          candidate_bytes += most_candidates * sizeof(Candidate);
          if (n > 0 && (bytes > kPassLineBytes || candidate_bytes > kPassCandidateBytes)) break;
          ++n;
        }
        const WidthSearch search{T,      R,   S.IS, LAST, LX, JSS, JFF, inclined, blanked.data(),
                                 std::span(steps).subspan(step, n)};
        if (!search_columns(search, group_candidates, S.contrast_lines)) throw std::bad_alloc();
        group_first = step;
        group_end = step + n;
        for (size_t g = 0; g < n; ++g) {
          size_t found_here = 0;
          for (const std::vector<Candidate>& list : group_candidates[g]) found_here += list.size();
          most_candidates = searched ? std::max(most_candidates, found_here) : found_here;
          searched = true;
        }
      }
      const std::vector<std::vector<Candidate>>& candidates = group_candidates[step - group_first];
      const float fw = static_cast<float>(W);
      if (std::none_of(candidates.begin(), candidates.end(),
                       [](const auto& list) { return !list.empty(); }))
        continue;

      // The candidates row by row (each row's in column order), so that
      // the trace point values of the rows a trace spans are worked out as
      // the rows go by and stay in cache while they are used.
      std::vector<int32_t> row_start(size_t(r2 - r1 + 2), 0);
      // Rows holding candidates, a bit each: few rows hold any, and a walk
      // over every row below would mispredict its test at each that does.
      std::vector<uint64_t> held(size_t(r2 - r1) / 64 + 1, 0);
      for (int32_t N = S.IS; N <= LAST; ++N)
        for (const Candidate& c : candidates[size_t(N - 1)]) {
          ++row_start[size_t(c.K - r1 + 1)];
          held[size_t(c.K - r1) / 64] |= uint64_t{1} << ((c.K - r1) % 64);
        }
      for (size_t k = 1; k < row_start.size(); ++k) row_start[k] += row_start[k - 1];
      struct Placed {
        int32_t N;
        float contrast;
      };
      std::vector<Placed> by_row(size_t(row_start.back()));
      {
        std::vector<int32_t> fill(row_start.begin(), row_start.end() - 1);
        for (int32_t N = S.IS; N <= LAST; ++N)
          for (const Candidate& c : candidates[size_t(N - 1)])
            by_row[size_t(fill[size_t(c.K - r1)]++)] = {N, c.contrast};
      }

      // Each trace point needs three window sums of the image, the rows
      // around a candidate row's trace points; those are brought to this
      // width from the width they last reached.
      const int32_t first_usable = h + W + 1;
      const int32_t last_usable = NBDATA - h - W;
      // Candidate rows go down the grid, and so do their runs of top rows:
      // a run that meets or touches the last one joins it.
      needed.clear();
      for (size_t word = 0; word < held.size(); ++word)
        for (uint64_t bits = held[word]; bits != 0; bits &= bits - 1) {
          const int32_t K = r1 + static_cast<int32_t>(word * 64) + std::countr_zero(bits);
          const int64_t x1 = std::max<int64_t>(int64_t{K} + min_row_off, first_usable);
          const int64_t x2 = std::min<int64_t>(int64_t{K} + max_row_off, last_usable);
          if (x1 > x2) continue;
          const auto first_top = static_cast<int32_t>(x1 - h - W);
          const auto last_top = static_cast<int32_t>(x2 - h + W);
          if (!needed.empty() && first_top <= needed.back().last + 1)
            needed.back().last = std::max(needed.back().last, last_top);
          else
            needed.push_back({first_top, last_top});
        }
      sums.reach(SrcImage, NBCOL, W, needed);

      // Candidates of eight neighbouring columns in one row go through
      // their traces together, four such groups at a time where their
      // traces lie wholly within the usable rows. Rows go in bunches, each
      // bunch's records kept apart and handed on in row order.
      const auto finish = [&](const Placed* e, const Placed* end, int32_t N0, int32_t K,
                              const LaneStats& st, std::vector<PickRecord>& out) {
        for (; e != end; ++e) {
          const int32_t t = e->N - N0;
          const int32_t n = st.n;
          if (n < 2) continue;  // fewer than two points have no deviation
          float amplitude = e->contrast / fw;
          const float mean = st.sum_x[t] / static_cast<float>(n);
          // The one-pass sum of squares can come out a rounding error below
          // zero on a clean trace; that is a deviation of 0, not a lost
          // candidate.
          const float spread = std::max(st.sum_x2[t] - static_cast<float>(n) * (mean * mean), 0.0f);
          const float SDEV = std::sqrt(spread / static_cast<float>(n - 1));
          float ROUGH = 0.0f;
          if (rough)
            ROUGH = 100.0f *
                    std::sqrt(st.R[t] / static_cast<float>(int64_t{n} * std::max(W - 1, 1))) /
                    amplitude;
          const int32_t weak = st.weak[t];
          if (weak >= n / 2) amplitude = 1.0f;  // mostly weak: half, in whole points, truncated
          const float CONT = static_cast<float>((n - weak) * 100 / n);  // whole per cent
          if (amplitude > AMPMIN && SDEV / amplitude <= DCT)
            out.push_back({CA, e->N, K, SDEV, amplitude * pk, CONT, W, ROUGH});
        }
      };
      // Bunches of rows holding about as many candidates each, four a
      // thread, taken as threads come free: the candidates gather around the
      // events, and a thread slowed by other work then takes fewer. Each
      // bunch starts its band of rows afresh.
      std::vector<int32_t> bunch_first;  // first row of each bunch, then r2 + 1
      {
        const int64_t total = row_start.back();
        const int32_t wanted = 4 * std::max(omp_get_max_threads(), 1);
        for (int32_t k = 0; k < wanted; ++k) {
          const int64_t from = total * k / wanted;
          const auto at = std::lower_bound(row_start.begin(), row_start.end() - 1, from);
          const int32_t K = r1 + static_cast<int32_t>(at - row_start.begin());
          if (K <= r2 && (bunch_first.empty() || K > bunch_first.back())) bunch_first.push_back(K);
        }
        if (bunch_first.empty()) bunch_first.push_back(r1);
        bunch_first.push_back(r2 + 1);
      }
      const int32_t bunches = static_cast<int32_t>(bunch_first.size()) - 1;
      const int32_t band = max_row_off - min_row_off + 1;
      std::vector<std::vector<PickRecord>> bunch_records(static_cast<size_t>(bunches));
      const bool complete = parallel_range_dynamic(0, bunches - 1, 1, [&](int32_t bunch) {
        std::vector<PickRecord>& out = bunch_records[size_t(bunch)];
        TraceRows rows(sums, LX, NBDATA, W, PKPIK, AMPMIN, band,
                       row_stores[size_t(omp_get_thread_num())]);
        struct Pending {
          const Placed* first;
          const Placed* end;
          int32_t N0, K;
        };
        Pending pending[4];
        int32_t queued = 0;
        const auto flush_pending = [&] {
          if (queued == 0) return;
          int64_t base[4];
          const int64_t* offset[4];
          LaneStats st[4];
          for (int32_t g = 0; g < queued; ++g) {
            base[g] = (pending[g].K - rows.base_row) * rows.stride;
            offset[g] = block_offsets[size_t((pending[g].N0 - 1) / 8)].data();
          }
          trace_sums(rows, queued, base, offset, npix32, st);
          for (int32_t g = 0; g < queued; ++g)
            finish(pending[g].first, pending[g].end, pending[g].N0, pending[g].K, st[g], out);
          queued = 0;
        };
        const int32_t K_end = bunch_first[size_t(bunch) + 1];
        for (int32_t K = bunch_first[size_t(bunch)]; K < K_end; ++K) {
          const Placed* e = by_row.data() + row_start[size_t(K - r1)];
          const Placed* const end = by_row.data() + row_start[size_t(K - r1 + 1)];
          if (e == end) continue;
          // The rows of this row's traces are worked out now; rows of queued
          // groups of earlier rows stay held, so the queue is summed before
          // it spans a band.
          if (queued > 0 && K - pending[0].K >= band) flush_pending();
          rows.reach(int64_t{queued > 0 ? pending[0].K : K} + min_row_off,
                     int64_t{K} + max_row_off);
          const bool whole = !rough && npix32 > 0 && int64_t{K} + min_row_off >= rows.first_row &&
                             int64_t{K} + max_row_off <= rows.last_row;
          while (e != end) {
            const int32_t N0 = (e->N - 1) / 8 * 8 + 1;
            const Placed* group_end = e;
            while (group_end != end && group_end->N < N0 + 8) ++group_end;
            if (whole) {
              pending[queued++] = {e, group_end, N0, K};
              if (queued == 4) flush_pending();
            } else {
              flush_pending();
              LaneStats st;
              TRACE_STATS(rows, N0, K, LX, col_off, row_off, NBCOL, SrcImage, rough, weights, st);
              finish(e, group_end, N0, K, st, out);
            }
            e = group_end;
          }
        }
        flush_pending();
      });
      if (!complete) throw std::bad_alloc();
      for (const std::vector<PickRecord>& bunch : bunch_records)
        for (const PickRecord& r : bunch) found.column(r.ICOL).push_back(r);
      if (!found.flush(picks)) {
        raise_own_error(S.listing, kErrPicksFileWrite, kPicksFileName, IERR);
        return;
      }
    }
  } catch (const std::bad_alloc&) {
    raise_own_error(S.listing, kErrSearchAllocation, "FIND_PEAKS_2009", IERR);
  }
}

}  // namespace corvanta
