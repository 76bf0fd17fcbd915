#pragma once
// Stable index sort from the largest value to the smallest.

#include <cstdint>
#include <span>

#include "engine/modules/run_listing.h"

namespace corvanta {

// On return INDEX(1..N) holds 1..N ordered so that A(INDEX(1)) >= A(INDEX(2))
// >= ...; equal values keep their order. IERR is set (to 14, with its
// listing lines) only when the exchange passes do not finish, which needs
// values that cannot be ordered.
void ISORT(int32_t N, std::span<const float> A, std::span<int32_t> INDEX, int32_t& IERR,
           RunListing& LOUT);

}  // namespace corvanta
