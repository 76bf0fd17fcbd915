/*
 * Frames the engine's own error codes in the run listing, looking up each message in kOwnErrors;
 * the unfit-file variant builds its detail line from the file's name and kind.
 */
#include "engine/modules/error_codes.h"

#include <string>

namespace corvanta {

void raise_own_error(RunListing& listing, int32_t code, std::string_view detail, int32_t& IERR) {
  std::string_view message = "Error";
  // A code not in the table is listed with the plain text Error.
  for (const auto& e : kOwnErrors)
    if (e.code == code) message = e.message;
  listing.blank();
  listing.ff("**** ", message, " ****");
  if (!detail.empty()) listing.ff("**** ", detail);
  listing.ff("**** IERR=", code, " ****");
  IERR = code;
}

void raise_unfit_file_error(RunListing& listing, const char* name, FileKind kind, int32_t& IERR) {
  raise_own_error(listing, kErrEngineFileUnfit, std::string(name) + " is " + file_kind_text(kind),
                  IERR);
}

}  // namespace corvanta
