#include "engine/picking/find_peaks_2009_traces.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <omp.h>

#include "common/parallel_range.h"
#include "common/rounding.h"
#include "engine/modules/module_variables.h"

namespace corvanta {

namespace {

// Window weights of width W for the roughness: 1 at both ends, falling
// linearly to 0 at the centre row.
std::vector<float> window_weights(int32_t W, float THICK) {
  std::vector<float> c(size_t(W), 0.0f);
  if (W == 1) {
    c[0] = 1.0f;
    return c;
  }
  const int32_t h = W / 2;
  if (THICK < -1.0f)
    for (int32_t k = 1; k <= h; ++k) {
      const float v = static_cast<float>((h + 1 - k) * 2) / static_cast<float>(W - 1);
      c[size_t(k - 1)] = v;
      c[size_t(W - k)] = v;
    }
  return c;
}

// The write test of a group's candidates (the columns N0..N0 + 7 of row K)
// from their trace sums, and the record of each that passes.
struct RecordTest {
  float CA, AMPMIN, DCT;
  float pk;  // PKPIK
  int32_t W;
  float fw;  // W
  bool rough;

  void operator()(const PlacedCandidate* e, const PlacedCandidate* end, int32_t N0, int32_t K,
                  const LaneStats& st, std::vector<PickRecord>& out) const {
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
  }
};

// Bunches of rows holding about as many candidates each, `wanted` of them
// at most: the first row of each, then r2 + 1. The candidates gather
// around the events, so bunches of equal rows would not share the work.
std::vector<int32_t> row_bunches(const CandidateRows& placed, int32_t wanted) {
  const std::span<const int32_t> row_start = placed.row_start();
  std::vector<int32_t> bunch_first;
  const int64_t total = row_start.back();
  for (int32_t k = 0; k < wanted; ++k) {
    const int64_t from = total * k / wanted;
    const auto at = std::lower_bound(row_start.begin(), row_start.end() - 1, from);
    const int32_t K = placed.r1 + static_cast<int32_t>(at - row_start.begin());
    if (K <= placed.r2 && (bunch_first.empty() || K > bunch_first.back())) bunch_first.push_back(K);
  }
  if (bunch_first.empty()) bunch_first.push_back(placed.r1);
  bunch_first.push_back(placed.r2 + 1);
  return bunch_first;
}

// Groups of eight neighbouring candidates of a row whose traces lie wholly
// within the usable rows, summed four at a time: their sums are
// independent chains, which then overlap. A group waits in the queue while
// the rows after its own are gone through, its trace rows still held.
class GroupQueue {
 public:
  GroupQueue(const TraceRows& rows, const TraceOffsets& trace, const RecordTest& test,
             std::vector<PickRecord>& out)
      : rows_(rows), trace_(trace), test_(test), out_(out) {}

  bool empty() const { return queued_ == 0; }
  int32_t first_row() const { return pending_[0].K; }  // of the oldest group

  void push(const PlacedCandidate* first, const PlacedCandidate* end, int32_t N0, int32_t K) {
    pending_[queued_++] = {first, end, N0, K};
    if (queued_ == 4) flush();
  }

  // The queued groups summed and tested.
  void flush() {
    if (queued_ == 0) return;
    int64_t base[4];
    const int64_t* offset[4];
    LaneStats st[4];
    for (int32_t g = 0; g < queued_; ++g) {
      base[g] = (pending_[g].K - rows_.base_row) * rows_.stride;
      offset[g] = trace_.of_block[size_t((pending_[g].N0 - 1) / 8)].data();
    }
    trace_sums(rows_, queued_, base, offset, trace_.npix, st);
    for (int32_t g = 0; g < queued_; ++g)
      test_(pending_[g].first, pending_[g].end, pending_[g].N0, pending_[g].K, st[g], out_);
    queued_ = 0;
  }

 private:
  struct Pending {
    const PlacedCandidate* first;
    const PlacedCandidate* end;
    int32_t N0, K;
  };
  const TraceRows& rows_;
  const TraceOffsets& trace_;
  const RecordTest& test_;
  std::vector<PickRecord>& out_;
  Pending pending_[4];
  int32_t queued_ = 0;
};

}  // namespace

TraceOffsets::TraceOffsets(std::span<const TracePixel> pixels, int32_t NPIX, int32_t JC,
                           int32_t LX) {
  const size_t n = std::min(size_t(std::max(NPIX, 0)), pixels.size());
  col.resize(n);
  row.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // Taken modulo LX here, so that a trace column is one addition and at
    // most one subtraction away from the candidate's column.
    const int64_t off = (int64_t{nint_sat(pixels[i].col)} - 1) % LX;
    col[i] = static_cast<int32_t>(off < 0 ? off + LX : off);
    row[i] = nint_sat(pixels[i].row) - JC;
  }
  npix = static_cast<int32_t>(n);
  if (n > 0) {
    min_row = *std::min_element(row.begin(), row.end());
    max_row = *std::max_element(row.begin(), row.end());
  }
  const int32_t stride = LX + 8;  // that of TraceRows
  of_block.resize(size_t((LX + 7) / 8));
  for (size_t b = 0; b < of_block.size(); ++b) {
    of_block[b].resize(n);
    for (size_t i = 0; i < n; ++i)
      of_block[b][i] = int64_t{row[i]} * stride + (int64_t(8 * b) + col[i]) % LX;
  }
}

TraceTests::TraceTests(EngineState& S, std::span<const TracePixel> pixels, int32_t NPIX, float CA,
                       int32_t PKPIK, float AMPMIN, float DCT, float THICK, int32_t NBDATA,
                       int32_t NBCOL, std::span<const float> SrcImage)
    : LX_(MODULE_PARAMETERS_mp_LX),
      NBDATA_(NBDATA),
      NBCOL_(NBCOL),
      SrcImage_(SrcImage),
      CA_(CA),
      PKPIK_(PKPIK),
      AMPMIN_(AMPMIN),
      DCT_(DCT),
      THICK_(THICK),
      trace_(pixels, NPIX, (S.JSS + S.JFF) / 2, LX_),
      sums_(NBDATA, LX_, S.window_sums),
      row_stores_(size_t(std::max(omp_get_max_threads(), 1))) {}

// Each trace point needs three window sums of the image, the rows around a
// candidate row's trace points; those are brought to width W from the
// width they last reached. Candidate rows go down the grid, and so do their
// runs of top rows: a run that meets or touches the last one joins it.
std::span<const WindowSums::Run> TraceTests::window_rows_needed(const CandidateRows& placed,
                                                                int32_t W) {
  const int32_t h = W / 2;
  const int32_t first_usable = h + W + 1;
  const int32_t last_usable = NBDATA_ - h - W;
  needed_.clear();
  placed.for_each_held_row([&](int32_t K) {
    const int64_t x1 = std::max<int64_t>(int64_t{K} + trace_.min_row, first_usable);
    const int64_t x2 = std::min<int64_t>(int64_t{K} + trace_.max_row, last_usable);
    if (x1 > x2) return;
    const auto first_top = static_cast<int32_t>(x1 - h - W);
    const auto last_top = static_cast<int32_t>(x2 - h + W);
    if (!needed_.empty() && first_top <= needed_.back().last + 1)
      needed_.back().last = std::max(needed_.back().last, last_top);
    else
      needed_.push_back({first_top, last_top});
  });
  return needed_;
}

void TraceTests::run(const WidthStep& step, const CandidateRows& placed, ColumnRecords& found) {
  const int32_t W = step.W;
  const bool rough = THICK_ < -1.0f;
  const std::vector<float> weights = window_weights(W, THICK_);
  const RecordTest test{CA_, AMPMIN_, DCT_, static_cast<float>(PKPIK_), W, static_cast<float>(W),
                        rough};
  sums_.reach(SrcImage_, NBCOL_, W, window_rows_needed(placed, W));

  // Candidates of eight neighbouring columns in one row go through their
  // traces together, four such groups at a time where their traces lie
  // wholly within the usable rows. Rows go in bunches, four a thread,
  // taken as threads come free, so that a thread slowed by other work takes
  // fewer; each bunch's records are kept apart and handed on in row order.
  const std::vector<int32_t> bunch_first =
      row_bunches(placed, 4 * std::max(omp_get_max_threads(), 1));
  const int32_t bunches = static_cast<int32_t>(bunch_first.size()) - 1;
  const int32_t band = trace_.band();
  std::vector<std::vector<PickRecord>> bunch_records(static_cast<size_t>(bunches));
  const bool complete = parallel_range_dynamic(0, bunches - 1, 1, [&](int32_t bunch) {
    std::vector<PickRecord>& out = bunch_records[size_t(bunch)];
    // Each bunch starts its band of rows afresh.
    TraceRows rows(sums_, LX_, NBDATA_, W, PKPIK_, AMPMIN_, band,
                   row_stores_[size_t(omp_get_thread_num())]);
    GroupQueue queue(rows, trace_, test, out);
    const int32_t K_end = bunch_first[size_t(bunch) + 1];
    for (int32_t K = bunch_first[size_t(bunch)]; K < K_end; ++K) {
      const PlacedCandidate* e = placed.begin(K);
      const PlacedCandidate* const end = placed.end(K);
      if (e == end) continue;
      // The rows of this row's traces are worked out now; rows of queued
      // groups of earlier rows stay held, so the queue is summed before
      // it spans a band.
      if (!queue.empty() && K - queue.first_row() >= band) queue.flush();
      rows.reach(int64_t{!queue.empty() ? queue.first_row() : K} + trace_.min_row,
                 int64_t{K} + trace_.max_row);
      const bool whole = !rough && trace_.npix > 0 &&
                         int64_t{K} + trace_.min_row >= rows.first_row &&
                         int64_t{K} + trace_.max_row <= rows.last_row;
      while (e != end) {
        const int32_t N0 = (e->N - 1) / 8 * 8 + 1;
        const PlacedCandidate* group_end = e;
        while (group_end != end && group_end->N < N0 + 8) ++group_end;
        if (whole) {
          queue.push(e, group_end, N0, K);
        } else {
          queue.flush();
          LaneStats st;
          TRACE_STATS(rows, N0, K, LX_, trace_.col, trace_.row, NBCOL_, SrcImage_, rough, weights,
                      st);
          test(e, group_end, N0, K, st, out);
        }
        e = group_end;
      }
    }
    queue.flush();
  });
  if (!complete) throw std::bad_alloc();
  for (const std::vector<PickRecord>& bunch : bunch_records)
    for (const PickRecord& r : bunch) found.column(r.ICOL).push_back(r);
}

}  // namespace corvanta
