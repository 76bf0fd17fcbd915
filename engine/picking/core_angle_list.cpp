#include "engine/picking/core_angle_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/arctan.h"
#include "common/degree_trig.h"
#include "common/rounding.h"
#include "engine/modules/error_codes.h"

namespace corvanta {
namespace {

// The trial values are collected here first and copied into CA_LIST only when
// they fit, so that no range can write past the list.
using TrialValues = std::vector<float>;

// Amplitude in whole rows of a plane at `degrees` on a hole of radius r.
int32_t amplitude_rows(float r, float degrees, float DY) {
  return nint_sat(r / std::tan(degrees * kDegToRad) / DY);
}

// Core angle whose amplitude is `rows` rows; 90 for 0 rows (atan of +inf).
float angle_of_rows(float r, int64_t rows, float DY) {
  return arctan(r / (static_cast<float>(rows) * DY)) / kDegToRad;
}

void too_many(EngineState& S, int64_t count, int32_t& IERR) {
  raise_own_error(S.listing, kErrTrialValues,
                  "Too many trial values: " + std::to_string(count) + " (max " +
                      std::to_string(kMaxTrialValues) + ") ****",
                  IERR);
}

}  // namespace

void CORE_ANGLE_LIST(EngineState& S, float BDIAM, int32_t& NCA, std::span<float> CA_LIST,
                     int32_t NBX, int32_t ISEQ, float& CA_MIN, float CA_MAX, float& CA_INC,
                     int32_t& IERR) {
  RunListing& out = S.listing;
  const float DY = S.DY;

  if (CA_MIN > CA_MAX) {
    out.blank();
    out.ff("*** Min core angle > max. core angle ***");
    out.ff("*** IERR=4 ***");
    IERR = 4;
    return;
  }
  if (!std::isfinite(CA_MIN) || !std::isfinite(CA_MAX) || !std::isfinite(CA_INC)) {
    raise_own_error(out, kErrTrialValues, "trial range limits are not finite numbers ****", IERR);
    return;
  }

  const size_t capacity = std::min(CA_LIST.size(), size_t{kMaxTrialValues});
  TrialValues values;

  if (ISEQ == 1) {
    // No plane has a core angle of 0 or less: tan would make every amplitude
    // 0 rows and fill the list with 90s.
    if (CA_MAX <= 0.0f) {
      raise_own_error(out, kErrTrialValues, "core-angle range has no angle above 0 ****", IERR);
      return;
    }
    if (CA_MIN < 0.9999f) {
      out.blank();
      out.ff("**** Minimum permitted core angle = 1 degree");
      out.ff("**** CA_MIN re-set to 1 degree");
      CA_MIN = 1.0f;
    }
    // Above 90 the amplitude turns negative, and so would the trial angles
    // of the every-row list; the stepping list already starts at 90 there.
    if (CA_MAX > 90.0f) {
      out.blank();
      out.ff("**** Maximum permitted core angle = 90 degrees");
      out.ff("**** CA_MAX re-set to 90 degrees");
      CA_MAX = 90.0f;
    }
  } else {
    const float Lmin = static_cast<float>(NBX) * S.DX;
    if (CA_MIN < Lmin) {
      out.blank();
      out.ff("**** Minimum permitted breakout length = ", Lmin, " (m)");
      out.ff("**** CA_MIN re-set to ", Lmin, " (m)");
      CA_MIN = Lmin;
    }
    if (CA_INC < DY) {
      out.blank();
      out.ff("**** Minimum permitted length difference between breakout functions = ", DY,
             " (m)");
      out.ff("**** CA_INC re-set to ", DY, " (m), i.e. one pixel width");
      CA_INC = DY;
    }
  }

  const int64_t n = nint_sat((CA_MAX - CA_MIN) / CA_INC);
  const float r = 0.5f * BDIAM;

  if (ISEQ != 1) {
    // Lengths that are not positive give an empty or negative box, whose
    // response is NaN or inverted; they are left out.
    int64_t positive = 0;
    for (int64_t k = 1; k <= n + 1; ++k) {
      if (CA_MAX - static_cast<float>(k - 1) * CA_INC <= 0.0f) break;
      if (++positive > static_cast<int64_t>(capacity)) {
        too_many(S, n + 1, IERR);
        return;
      }
    }
    for (int64_t k = 1; k <= positive; ++k)
      values.push_back(CA_MAX - static_cast<float>(k - 1) * CA_INC);
    if (n + 1 > positive) {
      out.blank();
      out.ff("**** Breakout lengths not above 0 m left out of the list: ", n + 1 - positive);
    }
    NCA = static_cast<int32_t>(n + 1 > positive ? positive : n + 1);
  } else if (CA_INC > 0.00001f) {
    int64_t a = amplitude_rows(r, CA_MAX, DY);
    float theta = a < 1 ? 90.0f : angle_of_rows(r, a, DY);
    values.push_back(theta);
    int64_t count = 1;
    for (int64_t k = 2; k <= n + 6; ++k) {
      const float s = sind(theta);
      const float delta = s * s * DY / (kDegToRad * r);
      if (delta > CA_INC)
        a = a + 1;
      else
        a = amplitude_rows(r, theta - CA_INC, DY);
      theta = angle_of_rows(r, a, DY);
      if (theta < CA_MIN) break;
      ++count;
      if (count <= static_cast<int64_t>(capacity)) values.push_back(theta);
    }
    if (count > static_cast<int64_t>(capacity)) {
      too_many(S, count, IERR);
      return;
    }
    NCA = static_cast<int32_t>(count);
  } else {
    const int64_t a1 = amplitude_rows(r, CA_MAX, DY);
    const int64_t a2 = amplitude_rows(r, CA_MIN, DY);
    const int64_t count = a2 - a1 + 1;
    if (count > static_cast<int64_t>(capacity)) {
      too_many(S, count, IERR);
      return;
    }
    for (int64_t k = 1; k <= count; ++k) values.push_back(angle_of_rows(r, a1 + k - 1, DY));
    NCA = static_cast<int32_t>(count);
  }

  std::copy(values.begin(), values.end(), CA_LIST.begin());
  if (ISEQ == 1 && CA_INC > 0.00001f) out.ff("NCA=", NCA);
}

}  // namespace corvanta
