#include "engine/picking/find_peaks_2009_width_groups.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <utility>

#include <omp.h>

#include "engine/modules/module_variables.h"

namespace corvanta {

namespace {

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

// Column c of a store; element row - 1 is the row.
float* column_of(const StoreView& store, int32_t c) {
  return store.data + size_t(c - 1) * store.JDIM;
}

// Columns IS..LAST in `count` chunks of as equal a size as can be, chunk k
// the k-th from the left.
struct ColumnChunks {
  int32_t IS, columns, count;
  std::pair<int32_t, int32_t> operator()(int32_t k) const {
    const int32_t share = columns / count;
    const int32_t extra = columns % count;
    const int32_t first = IS + k * share + std::min(k, extra);
    return std::pair{first, first + share + (k < extra ? 1 : 0) - 1};
  }
};

// The contrast lines of a pass, rows r1 - 1..r2 + 1 of each width of the
// group, in one array kept from one group and trial to the next: giving
// them back and taking them again would clear their pages anew each time.
// Sets of lines, one line of each width a set: four per thread (rolling
// 0..2, spare 3), two per chunk (its first column, its last), then one of
// NaN, a neighbour that fails no test.
class ContrastLines {
 public:
  // Throws std::bad_alloc.
  ContrastLines(std::span<const WidthStep> steps, int32_t threads, int32_t chunks,
                std::vector<float, UninitialisedAllocator<float>>& kept)
      : rows_(steps.size()), offset_(steps.size()), thread_sets_(size_t(threads) * 4) {
    size_t per_set = 0;
    for (size_t g = 0; g < steps.size(); ++g) {
      rows_[g] = size_t(steps[g].r2 - steps[g].r1 + 3);
      offset_[g] = per_set;
      per_set += rows_[g];
    }
    per_set_ = per_set;
    const size_t sets = thread_sets_ + size_t(chunks) * 2 + 1;
    if (kept.capacity() < sets * per_set) kept = {};
    kept.resize(sets * per_set);
    data_ = kept.data();
    none_ = line(sets - 1, 0);
    std::fill_n(none_, per_set, std::numeric_limits<float>::quiet_NaN());
  }
  size_t rows(size_t g) const { return rows_[g]; }
  float* thread_line(int32_t t, size_t k, size_t g) const { return line(size_t(t) * 4 + k, g); }
  float* first_line(int32_t k, size_t g) const { return line(thread_sets_ + 2 * size_t(k), g); }
  float* last_line(int32_t k, size_t g) const {
    return line(thread_sets_ + 2 * size_t(k) + 1, g);
  }
  const float* none() const { return none_; }

 private:
  // Line `set` of width g.
  float* line(size_t set, size_t g) const { return data_ + set * per_set_ + offset_[g]; }

  std::vector<size_t> rows_, offset_;
  size_t thread_sets_;
  size_t per_set_ = 0;
  float* data_ = nullptr;
  float* none_ = nullptr;
};

// The contrasts of width g of column c into d.
void contrasts_of(const WidthSearch& w, size_t g, int32_t c, float* d) {
  column_contrasts(column_of(w.T, c), w.steps[g].r1 - 2, w.steps[g].r2, w.steps[g].W, d);
}

// Column c's candidates of width g, from the contrasts of its left, own and
// right columns. Throws std::bad_alloc.
void test_column(const WidthSearch& w, size_t g, int32_t c, const float* dl, const float* dc,
                 const float* dr, std::vector<ColumnCandidates>& candidates) {
  const WidthStep& st = w.steps[g];
  std::vector<Candidate>& list = candidates[g][size_t(c - 1)];
  if (!column_candidates(dl, dc, dr, w.blanked, w.JSS, st.r1, st.r2, st.least, w.inclined, list))
    throw std::bad_alloc();
}

// Chunk k (columns first..last) gone through once by thread `me`: for each
// width, widen a column, work out its contrasts, test the column before it
// (whose neighbours' contrasts are then at hand). The first and last column
// are tested against their neighbours within the chunk only, and keep their
// contrasts for the test of their outer neighbours. Throws std::bad_alloc.
void search_chunk(const WidthSearch& w, const ContrastLines& lines, int32_t me, int32_t k,
                  int32_t first, int32_t last, std::vector<ColumnCandidates>& candidates) {
  for (int32_t c = first; c <= last; ++c) {
    for (size_t g = 0; g < w.steps.size(); ++g) {
      const WidthStep& st = w.steps[g];
      const int32_t h = st.W / 2;
      candidates[g][size_t(c - 1)].clear();
      if (st.J > 0)
        widen_column(column_of(w.T, c), column_of(w.R, c), w.JSS + h - 1, w.JFF - h - 1, st.a,
                     st.J);
      const auto roll = [&](int32_t col) {
        return lines.thread_line(me, size_t(col - first) % 3, g);
      };
      float* d = roll(c);
      contrasts_of(w, g, c, d);
      if (!w.inclined) {
        test_column(w, g, c, d, d, d, candidates);
        continue;
      }
      if (c == first) std::copy_n(d, lines.rows(g), lines.first_line(k, g));
      if (c == last) std::copy_n(d, lines.rows(g), lines.last_line(k, g));
      if (c - 1 > first) test_column(w, g, c - 1, roll(c - 2), roll(c - 1), d, candidates);
      if (c == first + 1) test_column(w, g, first, lines.none(), roll(first), d, candidates);
      if (c == last)
        test_column(w, g, last, first == last ? lines.none() : roll(last - 1), d, lines.none(),
                    candidates);
    }
  }
}

// The first and last column of chunk k tested against their outer
// neighbours, every chunk widened: an outer neighbour in another chunk has
// its contrasts of each width kept by that chunk, as its sums have gone on
// to the next width; one outside IS..LAST has them worked out into thread
// `me`'s spare line, from sums that no chunk widens.
void test_chunk_edges(const WidthSearch& w, const ContrastLines& lines, const ColumnChunks& chunks,
                      int32_t me, int32_t k, std::vector<ColumnCandidates>& candidates) {
  const auto outer = [&](size_t g, int32_t o) -> const float* {
    if (o >= w.IS && o <= w.LAST)
      for (int32_t m = 0; m < chunks.count; ++m) {
        const auto [f, l] = chunks(m);
        if (o == f) return lines.first_line(m, g);
        if (o == l) return lines.last_line(m, g);
      }
    float* spare = lines.thread_line(me, 3, g);
    contrasts_of(w, g, o, spare);
    return spare;
  };
  const auto [first, last] = chunks(k);
  for (size_t g = 0; g < w.steps.size(); ++g) {
    const int32_t r1 = w.steps[g].r1;
    keep_above(candidates[g][size_t(first - 1)], outer(g, left_of(first, w.LX)), r1);
    keep_above(candidates[g][size_t(last - 1)], outer(g, right_of(last, w.LX)), r1);
  }
}

// The sums widened by J rows above and below (when J > 0) and the cheap
// tests of every column IS..LAST, for each width of the group in turn,
// each column's candidates into its list of that width. Each chunk of
// columns is gone through once (search_chunk); for inclined events the
// edges of every chunk are tested once all are (test_chunk_edges). Throws
// std::bad_alloc.
void search_columns(const WidthSearch& w, std::vector<ColumnCandidates>& candidates,
                    std::vector<float, UninitialisedAllocator<float>>& kept_lines) {
  const int32_t count = std::max(w.LAST - w.IS + 1, 0);
  const int32_t team = std::max(omp_get_max_threads(), 1);
  const ColumnChunks chunks{w.IS, count, std::min(count, team * int32_t{kChunksPerThread})};
  const int32_t threads = std::max(std::min(team, chunks.count), 1);
  const ContrastLines lines(w.steps, threads, chunks.count, kept_lines);
  std::atomic<bool> failed{false};
  std::atomic<bool> outer_failed{false};
#pragma omp parallel num_threads(threads)
  {
    const int32_t me = omp_get_thread_num();
#pragma omp for schedule(dynamic)
    for (int32_t k = 0; k < chunks.count; ++k) {
      const auto [first, last] = chunks(k);
      try {
        search_chunk(w, lines, me, k, first, last, candidates);
      } catch (...) {
        failed = true;  // nothing may throw out of the region
      }
    }
    if (w.inclined && !failed) {
#pragma omp for schedule(dynamic)
      for (int32_t k = 0; k < chunks.count; ++k) {
        try {
          test_chunk_edges(w, lines, chunks, me, k, candidates);
        } catch (...) {
          // Not in `failed`: that decides whether a thread meets this loop,
          // and every thread of the team must meet it.
          outer_failed = true;
        }
      }
    }
  }
  if (failed || outer_failed) throw std::bad_alloc();
}

}  // namespace

WidthGroups::WidthGroups(EngineState& S, int32_t LAST, bool inclined,
                         std::span<const WidthStep> steps)
    : blanked_(blanked_rows(S.JSS, S.JFF)),
      search_{StoreView{MODULE_TSTORE_mp_TSTORE, size_t(MODULE_STORE_DIMENSIONS_mp_JDIM)},
              StoreView{MODULE_RSTORE_mp_RSTORE, size_t(MODULE_STORE_DIMENSIONS_mp_JDIM)},
              S.IS,
              LAST,
              MODULE_PARAMETERS_mp_LX,
              S.JSS,
              S.JFF,
              inclined,
              blanked_.data(),
              steps},
      lines_(S.contrast_lines),
      group_candidates_(kWidthsPerPass,
                        ColumnCandidates(static_cast<size_t>(MODULE_PARAMETERS_mp_LX))),
      // Before the first width, one in eight positions, about what noise
      // gives with no amplitude floor.
      most_candidates_(size_t(std::max(LAST - S.IS + 1, 0)) *
                       size_t(std::max(S.JFF - S.JSS + 1, 0)) / 8) {}

size_t WidthGroups::widths_in_pass(size_t step) const {
  size_t n = 0;
  size_t bytes = 0;
  size_t candidate_bytes = 0;
  while (step + n < search_.steps.size() && n < kWidthsPerPass) {
    const WidthStep& next = search_.steps[step + n];
    bytes += kLinesPerWidth * size_t(next.r2 - next.r1 + 3) * sizeof(float);
    candidate_bytes += most_candidates_ * sizeof(Candidate);
    if (n > 0 && (bytes > kPassLineBytes || candidate_bytes > kPassCandidateBytes)) break;
    ++n;
  }
  return n;
}

const ColumnCandidates& WidthGroups::candidates(size_t step) {
  if (step == group_end_) {
    const size_t n = widths_in_pass(step);
    WidthSearch group = search_;
    group.steps = search_.steps.subspan(step, n);
    search_columns(group, group_candidates_, lines_);
    group_first_ = step;
    group_end_ = step + n;
    for (size_t g = 0; g < n; ++g) {
      size_t found_here = 0;
      for (const std::vector<Candidate>& list : group_candidates_[g]) found_here += list.size();
      most_candidates_ = searched_ ? std::max(most_candidates_, found_here) : found_here;
      searched_ = true;
    }
  }
  return group_candidates_[step - group_first_];
}

}  // namespace corvanta
