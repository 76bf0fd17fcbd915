#include "engine/modules/error_codes.h"

#include <string>

namespace corvanta {

void raise_own_error(RunListing& listing, int32_t code, std::string_view detail, int32_t& IERR) {
  std::string_view message = "Error";
  for (const auto& e : kOwnErrors)
    if (e.code == code) message = e.message;
  listing.blank();
  listing.ff("**** ", message, " ****");
  if (!detail.empty()) listing.ff("**** ", detail);
  listing.ff("**** IERR=", code, " ****");
  IERR = code;
}

}  // namespace corvanta
