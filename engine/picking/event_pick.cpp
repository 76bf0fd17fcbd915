#include "engine/picking/event_pick.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <omp.h>

#include "common/arctan.h"
#include "common/degree_trig.h"
#include "common/depth_windows.h"
#include "common/free_form_line.h"
#include "common/parallel_range.h"
#include "common/rounding.h"
#include "engine/modules/error_codes.h"
#include "engine/modules/module_variables.h"
#include "engine/picking/check_breakout.h"
#include "engine/picking/check_sinusoid.h"
#include "engine/picking/picks_file.h"
#include "engine/picking/picks_list.h"
#include "engine/picking/rank_classes.h"

namespace corvanta {

namespace {

constexpr float kConsumedCost = 1000000.0f;

// The candidates, bucketed by row: slots 1..NPICK in row order and, within a
// row, in file order. Index 0 is unused.
struct Picks {
  std::vector<float> amp, wamp, cost, apix, sdev, cont, rough, width;
  std::vector<int32_t> col, row;
  // row_start(j) for j = JSS-1..JFF+1; after placement row_start(j) is the
  // first slot of row j+1, and row_start(JSS-1) is slot 1.
  std::vector<int32_t> starts;
  int32_t JSS = 0;
  int32_t& row_start(int64_t j) { return starts[size_t(j - (JSS - 1))]; }

  void consume(size_t s) {
    wamp[s] = 0.0f;
    cost[s] = kConsumedCost;
  }
};

void allocation_failure(EngineState& S, int64_t npick, int32_t& IERR) {
  S.listing.blank();
  S.listing.ff("**** Problem allocating arrays in subr EVENT_PICK****");
  S.listing.ff("**** NPICK =", npick, " ****");
  S.listing.ff("**** IERR=11 ****");
  IERR = 11;
}

// What of record 2 the routines below rely on to stay inside the image.
std::string grid_problem(const PicksGrid& g, int32_t LX, int32_t NBDATA, int32_t NBCOL) {
  if (g.JSS < 1 || g.JSS > g.JFF || g.JFF > NBDATA)
    return "rows JSS=" + std::to_string(g.JSS) + " JFF=" + std::to_string(g.JFF) +
           " outside the image of " + std::to_string(NBDATA) + " rows";
  if (g.NCOL < 1 || g.NCOL > LX || g.NCOL > NBCOL)
    return "NCOL=" + std::to_string(g.NCOL) + " outside 1.." + std::to_string(std::min(LX, NBCOL));
  if (!(g.DY > 0.0f) || !std::isfinite(g.DY)) return "depth step DY not positive";
  return {};
}

// The values of one candidate's slot.
void place_pick(Picks& p, const PickRecord& r, size_t s, const PicksGrid& g, bool sinusoid,
                float BDIAM, int32_t NBX, float PKPIK) {
  p.amp[s] = PKPIK * r.AMP;
  p.wamp[s] = p.amp[s];
  p.cost[s] = (100.0f / r.CONT) * (100.0f / std::fabs(r.AMP));
  if (sinusoid)
    p.apix[s] = r.TRIAL >= 1.0f
                    ? BDIAM * cosd(r.TRIAL) / (2.0f * sind(r.TRIAL) * g.DY)
                    : 0.0f;
  else
    p.apix[s] = r.TRIAL >= static_cast<float>(NBX) * g.DX ? r.TRIAL / g.DY : 0.0f;
  p.col[s] = r.TRIAL <= 89.0f ? r.ICOL : -999;
  p.sdev[s] = r.SDEV;
  p.cont[s] = r.CONT;
  p.rough[s] = r.ROUGH;
  p.width[s] = static_cast<float>(r.IWIDTH);
  p.row[s] = r.IROW;
}

// Fills the slots from the records (file order), as the placement pass does.
// Throws std::bad_alloc when memory runs short.
void place_picks(Picks& p, const std::vector<PickRecord>& records, const PicksGrid& g,
                 bool sinusoid, float BDIAM, int32_t NBX) {
  const size_t n = records.size() + 1;
  for (auto* v : {&p.amp, &p.wamp, &p.cost, &p.apix, &p.sdev, &p.cont, &p.rough, &p.width})
    v->assign(n, 0.0f);
  p.col.assign(n, 0);
  p.row.assign(n, 0);
  p.JSS = g.JSS;
  p.starts.assign(size_t(g.JFF - g.JSS) + 3, 0);
  for (const auto& r : records) ++p.row_start(int64_t{r.IROW} + 1);
  p.row_start(g.JSS) = 1;
  for (int64_t j = g.JSS; j <= g.JFF; ++j) p.row_start(j + 1) += p.row_start(j);
  p.row_start(g.JSS - 1) = 1;

  // Each record's slot, in file order; then the slots' values, which
  // depend on their record alone, in parallel.
  std::vector<int32_t> slot(records.size());
  for (size_t k = 0; k < records.size(); ++k) slot[k] = p.row_start(records[k].IROW)++;
  const float PKPIK = static_cast<float>(g.PKPIK);
  constexpr size_t kBlock = 4096;
  const size_t blocks = (records.size() + kBlock - 1) / kBlock;
  const bool placed = parallel_range(0, static_cast<int32_t>(blocks) - 1, [&](int32_t b) {
    for (size_t k = size_t(b) * kBlock; k < std::min(records.size(), (size_t(b) + 1) * kBlock); ++k)
      place_pick(p, records[k], size_t(slot[k]), g, sinusoid, BDIAM, NBX, PKPIK);
  });
  if (!placed) throw std::bad_alloc();
}

// Lowers the working amplitude of the breakout candidates near an accepted
// one (in rows, length and columns), so that its echoes are not picked again.
void damp_breakouts(Picks& p, size_t s, int32_t LPX, int32_t LX, int32_t JSS, int32_t JFF) {
  const int32_t R = p.row[s];
  const int32_t C = p.col[s];
  const float P = p.apix[s];
  const int64_t first = p.row_start(int64_t{std::max(R - 40, JSS)} - 1);
  const int64_t last = p.row_start(std::min(R + 40, JFF)) - 1;
  for (int64_t e = first; e <= last; ++e) {
    if (!(p.wamp[size_t(e)] > 0.000001f)) continue;
    const float d_row = static_cast<float>(p.row[size_t(e)] - R) / static_cast<float>(LPX);
    const float d_apix = p.apix[size_t(e)] - P;
    int32_t d_col = 0;
    if (p.col[size_t(e)] >= 1 && C >= 1) {
      d_col = std::abs(p.col[size_t(e)] - C);
      if (d_col > LX / 2) d_col = LX - d_col;
    }
    const float dc = static_cast<float>(d_col);
    const float D2 = d_row * d_row + d_apix * d_apix + dc * dc;
    if (std::sqrt(D2) < 40.0f) p.wamp[size_t(e)] *= 1.0f - std::exp(-0.01f * D2);
  }
}

// The slot of the first least cost below kConsumedCost among `cost`, whose
// first value is slot `first`; 0 when every candidate is consumed.
size_t cheapest(std::span<const float> cost, size_t first) {
  size_t s = 0;
  float least = kConsumedCost;
  for (size_t k = 0; k < cost.size(); ++k)
    if (cost[k] < least) least = cost[k], s = first + k;
  return s;
}

// One depth window of a level: its slots s0..e-1 and the candidates it may
// try.
struct RankWindow {
  int64_t s0, e, tries;
};

// A confirmation worked out ahead: its decision on the image as the level
// found it, and the image rows it read.
struct Foreseen {
  size_t slot;
  bool confirmed;
  int64_t first_row, last_row;
};

// The sinusoid confirmations each window of a level will most likely ask
// for, worked out on all threads at once against the image as the level
// finds it: the window's candidates from the cheapest on, as if each were
// rejected, up to its first confirmed one. The ranking then takes a
// rejection from here only where no event erased since has touched the rows
// it read, and confirms everything else itself, so that what it decides is
// what it would have decided alone. Sorted by slot; empty when memory ran
// short.
std::vector<Foreseen> foresee_confirmations(const Picks& p, std::span<const RankWindow> windows,
                                            float AMPMIN, const auto& confirmed) {
  std::vector<std::vector<Foreseen>> found;
  std::vector<Foreseen> all;
  try {
    found.resize(windows.size());
  } catch (const std::bad_alloc&) {
    return all;
  }
  const bool done = parallel_range_dynamic(
      0, static_cast<int32_t>(windows.size()) - 1, 1, [] { return SinusoidTraceWork{}; },
      [&](int32_t w, SinusoidTraceWork& work) {
        const RankWindow& win = windows[size_t(w)];
        // The window's costs, to be consumed here and not in the picks.
        std::vector<float> cost(p.cost.begin() + win.s0, p.cost.begin() + win.e);
        for (int64_t m = 1;; ++m) {
          const size_t s = cheapest(cost, size_t(win.s0));
          if (s == 0 || p.wamp[s] <= AMPMIN) break;
          const bool yes = confirmed(s, work);
          found[size_t(w)].push_back({s, yes, work.first_row, work.last_row});
          if (yes || m >= win.tries) break;
          cost[s - size_t(win.s0)] = kConsumedCost;
        }
      });
  if (!done) return all;
  try {
    for (const std::vector<Foreseen>& list : found) all.insert(all.end(), list.begin(), list.end());
  } catch (const std::bad_alloc&) {
    return {};
  }
  // Neighbouring windows share a row, so a slot may come twice, alike.
  std::sort(all.begin(), all.end(),
            [](const Foreseen& a, const Foreseen& b) { return a.slot < b.slot; });
  all.erase(std::unique(all.begin(), all.end(),
                        [](const Foreseen& a, const Foreseen& b) { return a.slot == b.slot; }),
            all.end());
  return all;
}

void write_row(std::span<float> DestImage, int32_t NDESTCOL, int32_t row,
               std::initializer_list<float> values) {
  float* out = DestImage.data() + size_t(row - 1) * size_t(NDESTCOL);
  std::copy(values.begin(), values.end(), out);
}

}  // namespace

void EVENT_PICK(EngineState& S, std::FILE* picks, std::FILE*& temp_war, int32_t PKPIK, float BDIAM,
                int32_t ISEQ, int32_t NBX, float AMPMIN, float, float DEN, int32_t nClass,
                const ClassTables& classes, int32_t NDATA, int32_t NDESTCOL,
                std::span<float> DestImage, int32_t NBDATA, int32_t NBCOL,
                std::span<float> SrcImage, int32_t& count, float THICK, int32_t& IERR) {
  // Every return closes the picks list, so that the next run starts it afresh.
  struct CloseList {
    std::FILE*& file;
    ~CloseList() {
      if (file != nullptr) std::fclose(file);
      file = nullptr;
    }
  } close_list{temp_war};
  count = 0;
  IERR = 0;
  nClass = std::min(nClass, 20);
  const int32_t LX = MODULE_PARAMETERS_mp_LX;

  // Record 1: the kind of run that wrote the file.
  PicksKind kind{};
  if (picks == nullptr || !read_picks_kind(picks, kind)) {
    raise_own_error(S.listing, kErrPicksFileUnusable, "record 1 missing or damaged", IERR);
    return;
  }
  const std::string ident(kind.IDENT, 2);
  const bool sinusoid = ident == "#S";
  if (sinusoid) {
    S.listing.ff("CPSMAX=", 1.6f);
  } else if (ident != "#B") {
    S.listing.ff(" **** Problem with picks file: IDENT =", ident);
    S.listing.ff(" **** IERR=10 ****");
    IERR = 10;
    return;
  }

  // Record 2: polarity and grid of the run that wrote the file.
  PicksGrid g{};
  if (!read_picks_grid(picks, g)) {
    raise_own_error(S.listing, kErrPicksFileUnusable, "record 2 missing or damaged", IERR);
    return;
  }
  if (g.PKPIK != PKPIK) {
    S.listing.blank();
    S.listing.ff("**** INPUT ERROR: PKPIK =", g.PKPIK, " in picks file");
    S.listing.ff("----------------  Selected PKPIK =", PKPIK, " in INP file");
    S.listing.ff("**** IERR=9 ****");
    IERR = 9;
    return;
  }
  if (const std::string problem = grid_problem(g, LX, NBDATA, NBCOL); !problem.empty()) {
    raise_own_error(S.listing, kErrPicksFileUnusable, problem, IERR);
    return;
  }
  S.JSS = g.JSS;
  S.JFF = g.JFF;
  const int32_t JSS = g.JSS;
  const int32_t JFF = g.JFF;
  const float DY = g.DY;

  // The candidates, up to the end of the file or the first damaged record.
  std::vector<PickRecord> records;
  Picks p;
  std::vector<float> SINTAB;
  try {
    read_pick_records(picks, records);
  } catch (const std::bad_alloc&) {
    allocation_failure(S, int64_t(records.size()), IERR);
    return;
  }
  const auto NPICK = static_cast<int64_t>(records.size());
  S.listing.ff("NPICK=", NPICK);
  if (NPICK <= 0) {
    S.listing.empty();
    S.listing.ff("**** NPICK=0 in subroutine EVENT_PICK ****");
    S.listing.ff("**** IERR=12 ****");
    IERR = 12;
    return;
  }
  // A damaged file, or one left by a run on another image, must not lead
  // outside the grid.
  for (int64_t k = 0; k < NPICK; ++k) {
    const PickRecord& r = records[size_t(k)];
    if (r.IROW < JSS || r.IROW > JFF || r.ICOL < 1 || r.ICOL > LX) {
      raise_own_error(S.listing, kErrPicksFileUnusable,
                      "pick " + std::to_string(k + 1) + " at row " + std::to_string(r.IROW) +
                          ", column " + std::to_string(r.ICOL) + " lies outside the grid",
                      IERR);
      return;
    }
  }
  try {
    place_picks(p, records, g, sinusoid, BDIAM, NBX);
    records = std::vector<PickRecord>();
    if (sinusoid) {
      SINTAB.resize(size_t(LX));
      for (int32_t k = 1; k <= LX; ++k)
        SINTAB[size_t(k - 1)] =
            std::sin(static_cast<float>(k - 1) * (6.2831855f / static_cast<float>(LX)));
    }
  } catch (const std::bad_alloc&) {
    allocation_failure(S, NPICK, IERR);
    return;
  }

  const DepthWindowPlan plan = plan_depth_windows(g.ZTOP, g.ZBOT, DEN);
  if (plan.too_many) {
    raise_own_error(S.listing, kErrTooManyWindows,
                    "fDen=" + free_form_real(DEN) + " over " + free_form_real(g.ZTOP) + " to " +
                        free_form_real(g.ZBOT) + " m",
                    IERR);
    return;
  }

  // Rows DestImage can take; breakout runs need room for the twins too.
  const int64_t dest_rows =
      NDESTCOL >= 9 ? std::min<int64_t>(NDATA, int64_t(DestImage.size() / size_t(NDESTCOL))) : 0;
  const auto max_rows = static_cast<int32_t>(std::max<int64_t>(ISEQ == -1 ? dest_rows / 2 : dest_rows, 0));

  std::vector<std::string> list_rows;
  SinusoidTraceWork trace_work;
  BreakoutWindowWork window_work;
  std::vector<RankWindow> windows;
  std::vector<std::pair<int64_t, int64_t>> erased;  // image rows erased in this level
  try {
    int64_t most = 0;
    for (const DepthWindowLevel& level : plan.levels) most = std::max(most, level.windows);
    windows.reserve(size_t(most));
    erased.reserve(size_t(most));  // one event a window at most
  } catch (const std::bad_alloc&) {
    allocation_failure(S, NPICK, IERR);
    return;
  }
  const auto core_angle = [&](size_t s) {
    return (arctan(BDIAM * 0.5f / (DY * p.apix[s])) * 180.0f) / 3.1415927f;
  };
  const double ZTOP = g.ZTOP;
  for (size_t l = 0; l < plan.levels.size(); ++l) {
    S.listing.ff("============== NC=", static_cast<int32_t>(l + 1), " ====================");
    const DepthWindowLevel& level = plan.levels[l];
    windows.clear();
    double t = ZTOP;
    for (int64_t w = 0; w < level.windows; ++w, t += level.length) {
      const int64_t r0 = JSS + int64_t{nint_sat((t - ZTOP) / double{DY})};
      const int64_t r1 = std::min<int64_t>(
          JSS + int64_t{nint_sat((t + (level.length - ZTOP)) / double{DY})}, int64_t{JFF} + 1);
      const int64_t s0 = p.row_start(std::clamp<int64_t>(r0 - 1, JSS - 1, int64_t{JFF} + 1));
      const int64_t e = p.row_start(std::clamp<int64_t>(r1, JSS - 1, int64_t{JFF} + 1));
      windows.push_back({s0, e, sinusoid ? (e - s0) / 2 : 1});
    }
    // Confirmations go one after another, as each erasure changes the image
    // the next one reads; most are rejections, which can be worked out
    // ahead on all threads.
    std::vector<Foreseen> foreseen;
    if (sinusoid && omp_get_max_threads() > 1)
      foreseen = foresee_confirmations(p, windows, AMPMIN, [&](size_t s, SinusoidTraceWork& work) {
        return sinusoid_confirmed(S, p.col[s] >= 1 ? p.col[s] : 1, p.row[s],
                                  static_cast<float>(PKPIK) * p.amp[s], core_angle(s), BDIAM,
                                  DY * p.width[s], LX, DY, g.NCOL, NBDATA, NBCOL, SrcImage, PKPIK,
                                  SINTAB, work);
      });
    erased.clear();
    for (const RankWindow& win : windows) {
      const int64_t s0 = win.s0;
      const int64_t e = win.e;
      const int64_t tries = win.tries;

      for (int64_t m = 1;; ++m) {
        size_t s = 0;
        if (sinusoid) {
          s = cheapest(std::span(p.cost).subspan(size_t(s0), size_t(std::max<int64_t>(e - s0, 0))),
                       size_t(s0));
        } else {
          float greatest = 0.0f;
          for (int64_t k = s0; k < e; ++k)
            if (p.wamp[size_t(k)] > greatest) greatest = p.wamp[size_t(k)], s = size_t(k);
        }
        if (s == 0 || p.wamp[s] <= AMPMIN) break;

        const int32_t column = p.col[s] >= 1 ? p.col[s] : 1;
        const float A = static_cast<float>(PKPIK) * p.amp[s];
        float CA = 0.0f;
        float LEN = 0.0f;
        int32_t LPX = 1;
        int32_t accept = 0;
        if (sinusoid) {
          CA = core_angle(s);
          const auto ahead = std::lower_bound(
              foreseen.begin(), foreseen.end(), s,
              [](const Foreseen& f, size_t slot) { return f.slot < slot; });
          const bool rejected_ahead =
              ahead != foreseen.end() && ahead->slot == s && !ahead->confirmed &&
              std::none_of(erased.begin(), erased.end(), [&](const std::pair<int64_t, int64_t>& r) {
                return r.first <= ahead->last_row && ahead->first_row <= r.second;
              });
          if (!rejected_ahead) {
            CHECK_SINUSOID(S, column, p.row[s], A, CA, BDIAM, DY * p.width[s], LX, DY, accept,
                           g.NCOL, NBDATA, NBCOL, SrcImage, PKPIK, SINTAB, trace_work);
            if (accept == 1) erased.emplace_back(trace_work.first_row, trace_work.last_row);
          }
        } else {
          LEN = DY * p.apix[s];
          LPX = nint_sat(p.apix[s]) | 1;
          CHECK_BREAKOUT(S, column, p.row[s], A, NBX, LPX, accept, g.NCOL, NBCOL, SrcImage,
                         window_work);
        }
        if (accept != 1) {
          p.consume(s);
          if (accept == 0 && m < tries) continue;
          break;
        }

        if (nClass <= 0 && count >= max_rows) {
          raise_own_error(S.listing, kErrDestImageFull,
                          "DestImage has room for " + std::to_string(max_rows) + " events", IERR);
          return;
        }
        ++count;
        const float depth = static_cast<float>(p.row[s] - JSS) * DY + g.ZTOP;
        const float az = p.col[s] >= 1
                             ? static_cast<float>(p.col[s] - 1) * 360.0f / static_cast<float>(LX)
                             : 0.0f;
        if (sinusoid) {
          float azimuth = az + 90.0f;
          if (azimuth > 360.0f) azimuth -= 360.0f;
          const float dip = 90.0f - CA;
          const float aperture = DY * p.width[s] * sind(CA);
          if (nClass <= 0) {
            write_row(DestImage, NDESTCOL, count,
                      {depth, azimuth, dip, 1.0f, p.amp[s], p.sdev[s], p.cont[s], aperture,
                       p.rough[s]});
          } else {
            list_rows.push_back(picks_list_sinusoid_row({depth, azimuth, dip, aperture * 1000.0f,
                                                         p.amp[s], p.sdev[s], p.cont[s],
                                                         p.rough[s]}));
          }
        } else {
          if (nClass <= 0)
            write_row(DestImage, NDESTCOL, count, {depth, az, 0.0f, 1.0f, A, LEN, 10.0f});
          else
            list_rows.push_back(picks_list_breakout_row({depth, az, 0.0f, LEN, 10.0f, A}));
          damp_breakouts(p, s, LPX, LX, JSS, JFF);
        }
        if (nClass > 0 && temp_war != nullptr) {
          std::fputs(list_rows.back().c_str(), temp_war);
          std::fputc('\n', temp_war);
        }
        p.consume(s);
        break;
      }
    }
  }
  p = Picks{};

  if (nClass > 0) {
    S.listing.ff("NACCEPT=", count);
    if (count == 0) {
      S.listing.ff("**** IERR=16 ****");
      S.listing.ff("**** No picks with sufficient amplitude ****");
      IERR = 16;
      return;
    }
    if (temp_war != nullptr) std::fflush(temp_war);
    int32_t rows = 0;
    int32_t unclassed = 0;
    rank_event_classes(S, list_rows, !sinusoid, nClass, classes, THICK, DestImage, NDESTCOL,
                       max_rows, rows, unclassed, IERR);
    count = rows;
    if (IERR > 0) return;
    // Accepted events have been erased from the image; none may go unnoticed.
    if (unclassed > 0)
      S.listing.ff("**** WARNING:", unclassed, " accepted events lie outside every class ****");
  }

  // Breakout twins, half a turn away.
  if (ISEQ == -1) {
    for (int32_t i = 1; i <= count; ++i) {
      const float* from = DestImage.data() + size_t(i - 1) * size_t(NDESTCOL);
      float* to = DestImage.data() + size_t(count + i - 1) * size_t(NDESTCOL);
      std::copy(from, from + 8, to);
      to[1] += 180.0f;
      if (to[1] > 360.0f) to[1] -= 360.0f;
    }
    count *= 2;
    if (nClass > 0 && temp_war != nullptr) {
      std::vector<std::array<float, 6>> rows(static_cast<size_t>(count));
      for (int32_t i = 1; i <= count; ++i) {
        const float* r = DestImage.data() + size_t(i - 1) * size_t(NDESTCOL);
        rows[size_t(i - 1)] = {r[0], r[1], r[2], r[5], r[6], r[4]};
      }
      if (!rewrite_breakout_picks_list(temp_war, rows))
        S.listing.ff("**** WARNING: TEMP.WAR could not be rewritten ****");
    }
  }
}

}  // namespace corvanta
