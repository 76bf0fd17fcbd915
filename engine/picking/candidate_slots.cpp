#include "engine/picking/candidate_slots.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "common/degree_trig.h"
#include "common/parallel_range.h"

namespace corvanta {

namespace {

// The values of one candidate's slot, from its record alone.
void place_pick(CandidateSlots& p, const PickRecord& r, size_t s, const PicksGrid& g,
                bool sinusoid, float BDIAM, int32_t NBX, float PKPIK) {
  p.amp[s] = PKPIK * r.AMP;
  p.wamp[s] = p.amp[s];
  p.cost[s] = (100.0f / r.CONT) * (100.0f / std::fabs(r.AMP));
  // Half-height of the sinusoid, or length of the breakout, in rows.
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

}  // namespace

void place_candidates(CandidateSlots& p, std::span<const PickRecord> records, const PicksGrid& g,
                      bool sinusoid, float BDIAM, int32_t NBX) {
  const size_t n = records.size() + 1;
  for (auto* v : {&p.amp, &p.wamp, &p.cost, &p.apix, &p.sdev, &p.cont, &p.rough, &p.width})
    v->assign(n, 0.0f);
  p.col.assign(n, 0);
  p.row.assign(n, 0);

  // Counted by row, then summed into each row's first slot.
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

}  // namespace corvanta
