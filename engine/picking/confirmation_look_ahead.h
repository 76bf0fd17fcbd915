#pragma once
// The sinusoid ranking's look-ahead. Confirmations must go one after
// another, as each erasure changes the image the next one reads; but most
// of them are rejections, and those can be worked out ahead on all threads.
// At the start of a level, each window's likely confirmations are worked out
// against the image as the level finds it: the window's candidates from the
// cheapest on, as if each were rejected, up to its first confirmed one. The
// ranking then takes a rejection from here only where no event erased since
// has touched the rows it read, and confirms everything else itself, so
// that what it decides is what it would have decided alone.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "common/parallel_range.h"
#include "engine/picking/candidate_slots.h"
#include "engine/picking/check_sinusoid.h"

namespace corvanta {

class ConfirmationLookAhead {
 public:
  // Room for the erasures of a level, one at most per window. Throws
  // std::bad_alloc.
  void reserve(size_t windows) { erased_.reserve(windows); }

  // Forgets the last level: nothing foreseen, nothing erased.
  void start_level() {
    foreseen_ = {};
    erased_.clear();
  }

  // Works out the level's likely confirmations; confirmed(s, work) decides
  // slot s on the image without erasing. Nothing is foreseen when memory
  // runs short: the ranking then confirms every candidate itself.
  template <class Confirmed>
  void work_out(const CandidateSlots& p, std::span<const RankWindow> windows, float AMPMIN,
                const Confirmed& confirmed);

  // True when slot s was foreseen rejected and no erasure since has touched
  // the rows its confirmation read.
  bool known_rejection(size_t s) const;

  // An event of this level was erased within these image rows.
  void erased(int64_t first_row, int64_t last_row) { erased_.emplace_back(first_row, last_row); }

 private:
  // A confirmation worked out ahead: its decision, and the image rows it read.
  struct Foreseen {
    size_t slot;
    bool confirmed;
    int64_t first_row, last_row;
  };

  // One window's confirmations, as the ranking would ask for them while
  // each is rejected; the costs are consumed in a copy, not in the slots.
  template <class Confirmed>
  static void foresee_window(const CandidateSlots& p, const RankWindow& win, float AMPMIN,
                             SinusoidTraceWork& work, const Confirmed& confirmed,
                             std::vector<Foreseen>& found);

  // The windows' lists as one, sorted by slot.
  void merge(const std::vector<std::vector<Foreseen>>& found);

  std::vector<Foreseen> foreseen_;
  std::vector<std::pair<int64_t, int64_t>> erased_;
};

template <class Confirmed>
void ConfirmationLookAhead::work_out(const CandidateSlots& p, std::span<const RankWindow> windows,
                                     float AMPMIN, const Confirmed& confirmed) {
  std::vector<std::vector<Foreseen>> found;
  try {
    found.resize(windows.size());
  } catch (const std::bad_alloc&) {
    return;
  }
  const bool done = parallel_range_dynamic(
      0, static_cast<int32_t>(windows.size()) - 1, 1, [] { return SinusoidTraceWork{}; },
      [&](int32_t w, SinusoidTraceWork& work) {
        foresee_window(p, windows[size_t(w)], AMPMIN, work, confirmed, found[size_t(w)]);
      });
  if (done) merge(found);
}

template <class Confirmed>
void ConfirmationLookAhead::foresee_window(const CandidateSlots& p, const RankWindow& win,
                                           float AMPMIN, SinusoidTraceWork& work,
                                           const Confirmed& confirmed,
                                           std::vector<Foreseen>& found) {
  std::vector<float> cost(p.cost.begin() + win.s0, p.cost.begin() + win.e);
  for (int64_t m = 1;; ++m) {
    const size_t s = cheapest(cost, size_t(win.s0));
    if (s == 0 || p.wamp[s] <= AMPMIN) break;
    const bool yes = confirmed(s, work);
    found.push_back({s, yes, work.first_row, work.last_row});
    if (yes || m >= win.tries) break;
    cost[s - size_t(win.s0)] = kConsumedCost;
  }
}

}  // namespace corvanta
