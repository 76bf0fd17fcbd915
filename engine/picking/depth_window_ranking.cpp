#include "engine/picking/depth_window_ranking.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <omp.h>

#include "common/arctan.h"
#include "common/degree_trig.h"
#include "common/rounding.h"

namespace corvanta {

bool DepthWindowRanking::reserve(const DepthWindowPlan& plan) {
  try {
    int64_t most = 0;
    for (const DepthWindowLevel& level : plan.levels) most = std::max(most, level.windows);
    windows_.reserve(size_t(most));
    ahead_.reserve(size_t(most));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool DepthWindowRanking::walk(const DepthWindowPlan& plan, int32_t& IERR) {
  for (size_t l = 0; l < plan.levels.size(); ++l) {
    run_.S.listing.ff("============== NC=", static_cast<int32_t>(l + 1), " ====================");
    lay_windows(plan.levels[l]);
    foresee();
    for (const RankWindow& win : windows_)
      if (!rank_window(win, IERR)) return false;
  }
  return true;
}

// The level's windows lie end to end from ZTOP; each takes the candidates of
// its rows r0..r1, so neighbouring windows normally share their boundary row.
void DepthWindowRanking::lay_windows(const DepthWindowLevel& level) {
  const int32_t JSS = run_.g.JSS;
  const int32_t JFF = run_.g.JFF;
  const double DY = run_.g.DY;
  const double ZTOP = run_.g.ZTOP;
  windows_.clear();
  double t = ZTOP;
  for (int64_t w = 0; w < level.windows; ++w, t += level.length) {
    const int64_t r0 = JSS + int64_t{nint_sat((t - ZTOP) / DY)};
    const int64_t r1 = std::min<int64_t>(JSS + int64_t{nint_sat((t + (level.length - ZTOP)) / DY)},
                                         int64_t{JFF} + 1);
    const int64_t s0 = p_.row_start(std::clamp<int64_t>(r0 - 1, JSS - 1, int64_t{JFF} + 1));
    const int64_t e = p_.row_start(std::clamp<int64_t>(r1, JSS - 1, int64_t{JFF} + 1));
    // A sinusoid window allows a try for every two of its candidates.
    windows_.push_back({s0, e, run_.sinusoid ? (e - s0) / 2 : 1});
  }
}

// The level's likely sinusoid confirmations, worked out ahead on all threads
// against the image as the level finds it.
void DepthWindowRanking::foresee() {
  ahead_.start_level();
  if (!run_.sinusoid || omp_get_max_threads() <= 1) return;
  ahead_.work_out(p_, windows_, run_.AMPMIN, [this](size_t s, SinusoidTraceWork& work) {
    const Candidate c = candidate(s);
    return sinusoid_confirmed(run_.S, c.column, p_.row[s], c.A, c.CA, run_.BDIAM,
                              run_.g.DY * p_.width[s], run_.LX, run_.g.DY, run_.g.NCOL,
                              run_.NBDATA, run_.NBCOL, run_.SrcImage, run_.PKPIK, run_.SINTAB,
                              work);
  });
}

// Offers the window's best available candidate for confirmation, and after
// a rejection the next best, while the window has tries left.
bool DepthWindowRanking::rank_window(const RankWindow& win, int32_t& IERR) {
  for (int64_t m = 1;; ++m) {
    const size_t s = select(win);
    // Too weak a best candidate ends the window without consuming it, so
    // that it stays for the finer levels.
    if (s == 0 || p_.wamp[s] <= run_.AMPMIN) return true;
    const Candidate c = candidate(s);
    const int32_t accepted = confirm(c);
    if (accepted == 1) return accept(c, IERR);
    p_.consume(s);
    if (accepted != 0 || m >= win.tries) return true;
  }
}

size_t DepthWindowRanking::select(const RankWindow& win) const {
  const size_t n = size_t(std::max<int64_t>(win.e - win.s0, 0));
  if (run_.sinusoid) return cheapest(std::span(p_.cost).subspan(size_t(win.s0), n), size_t(win.s0));
  return strongest(std::span(p_.wamp).subspan(size_t(win.s0), n), size_t(win.s0));
}

DepthWindowRanking::Candidate DepthWindowRanking::candidate(size_t s) const {
  Candidate c{s, p_.col[s] >= 1 ? p_.col[s] : 1, static_cast<float>(run_.PKPIK) * p_.amp[s]};
  const float DY = run_.g.DY;
  if (run_.sinusoid) {
    // A half-height of 0 (a flat event) gives 90.
    c.CA = (arctan(run_.BDIAM * 0.5f / (DY * p_.apix[s])) * 180.0f) / 3.1415927f;
  } else {
    c.LEN = DY * p_.apix[s];
    c.LPX = nint_sat(p_.apix[s]) | 1;
  }
  return c;
}

// The accept flag of the candidate's confirmation, 1 when accepted; an
// accepted event is erased from the image.
int32_t DepthWindowRanking::confirm(const Candidate& c) {
  int32_t accepted = 0;
  const size_t s = c.s;
  if (!run_.sinusoid) {
    CHECK_BREAKOUT(run_.S, c.column, p_.row[s], c.A, run_.NBX, c.LPX, accepted, run_.g.NCOL,
                   run_.NBCOL, run_.SrcImage, window_work_);
    return accepted;
  }
  if (ahead_.known_rejection(s)) return accepted;
  CHECK_SINUSOID(run_.S, c.column, p_.row[s], c.A, c.CA, run_.BDIAM, run_.g.DY * p_.width[s],
                 run_.LX, run_.g.DY, accepted, run_.g.NCOL, run_.NBDATA, run_.NBCOL, run_.SrcImage,
                 run_.PKPIK, run_.SINTAB, trace_work_);
  if (accepted == 1) ahead_.erased(trace_work_.first_row, trace_work_.last_row);
  return accepted;
}

// The event of a confirmed candidate: delivered, its neighbours damped in
// breakout runs, and the candidate consumed.
bool DepthWindowRanking::accept(const Candidate& c, int32_t& IERR) {
  if (!events_.room(run_.S.listing, IERR)) return false;
  const size_t s = c.s;
  const float DY = run_.g.DY;
  const float depth = static_cast<float>(p_.row[s] - run_.g.JSS) * DY + run_.g.ZTOP;
  const float az = p_.col[s] >= 1
                       ? static_cast<float>(p_.col[s] - 1) * 360.0f / static_cast<float>(run_.LX)
                       : 0.0f;
  if (run_.sinusoid) {
    // The candidate's column is a zero crossing; the deepest point lies a
    // quarter turn on.
    float azimuth = az + 90.0f;
    if (azimuth > 360.0f) azimuth -= 360.0f;
    events_.add(SinusoidEvent{depth, azimuth, 90.0f - c.CA, DY * p_.width[s] * sind(c.CA),
                              p_.amp[s], p_.sdev[s], p_.cont[s], p_.rough[s]});
  } else {
    events_.add(BreakoutEvent{depth, az, c.LEN, c.A});
    damp_breakouts(c);
  }
  p_.consume(s);
  return true;
}

// Lowers the working amplitude of the breakout candidates near an accepted
// one (in rows, length and columns), so that its echoes are not picked
// again; they stay available with what is left. The accepted one itself
// gets factor 0.
void DepthWindowRanking::damp_breakouts(const Candidate& c) {
  const int32_t JSS = run_.g.JSS;
  const int32_t JFF = run_.g.JFF;
  const int32_t LX = run_.LX;
  const int32_t R = p_.row[c.s];
  const int32_t C = p_.col[c.s];
  const float P = p_.apix[c.s];
  const int64_t first = p_.row_start(int64_t{std::max(R - 40, JSS)} - 1);
  const int64_t last = p_.row_start(std::min(R + 40, JFF)) - 1;
  for (int64_t e = first; e <= last; ++e) {
    if (!(p_.wamp[size_t(e)] > 0.000001f)) continue;
    const float d_row = static_cast<float>(p_.row[size_t(e)] - R) / static_cast<float>(c.LPX);
    const float d_apix = p_.apix[size_t(e)] - P;
    int32_t d_col = 0;
    if (p_.col[size_t(e)] >= 1 && C >= 1) {
      d_col = std::abs(p_.col[size_t(e)] - C);
      if (d_col > LX / 2) d_col = LX - d_col;  // the way round the hole
    }
    const float dc = static_cast<float>(d_col);
    const float D2 = d_row * d_row + d_apix * d_apix + dc * dc;
    if (std::sqrt(D2) < 40.0f) p_.wamp[size_t(e)] *= 1.0f - std::exp(-0.01f * D2);
  }
}

}  // namespace corvanta
