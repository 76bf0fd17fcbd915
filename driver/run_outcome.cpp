/*
 * Turns what a run or a batch came to into report lines, one string per line, which the caller
 * prints. Nothing here writes to a stream. engine_file_problem and nothing_found_lines give an
 * empty vector for any code they do not speak of, so a caller may pass every IERR through them.
 */
#include "driver/run_outcome.h"

#include <cerrno>
#include <cstring>

#include "common/engine_file_names.h"
#include "common/file_kind.h"
#include "common/free_form_line.h"
#include "engine/modules/error_codes.h"

namespace corvanta {

std::vector<std::string> result_file_lines(const std::string& result_file,
                                           const WriteOutcome& written) {
  // A failed write gives only the problem lines, so the "written" line and any folder warning are
  // left out.
  if (written.problem)
    return {"", free_form("**** Problem writing result file: ", result_file),
            free_form("**** ", *written.problem)};
  std::vector<std::string> lines = {free_form("Result file written: ", result_file)};
  // The result is whole and in place: a doubt about its folder does not
  // undo the run.
  if (written.warning) {
    lines.push_back("");
    lines.push_back(free_form("**** Warning: result file ", result_file,
                              " written, but its folder was not flushed to the disk (",
                              *written.warning,
                              "); a power cut may yet leave the older result, or none, "
                              "under its name"));
  }
  return lines;
}

std::vector<std::string> engine_file_problem(int32_t IERR, int reason) {
  std::vector<std::string> lines;
  if (IERR == kErrEngineFileUnfit) {
    // Each of the engine's file names is looked up in the working folder. Absent and plain files
    // are passed over, so only a name that holds some other kind of file gets a line.
    for (const char* name : kEngineFileNames) {
      const FileKind kind = file_kind_at(name);
      if (kind == FileKind::Absent || kind == FileKind::Plain) continue;
      lines.push_back(free_form("**** ", name, " in this folder is ", file_kind_text(kind),
                                "; the engine does not ",
                                kind == FileKind::SymbolicLink ? "follow" : "use", " it"));
    }
  } else if (IERR == kErrLockFile) {
    // reason is an errno value, and strerror gives its system text.
    lines.push_back(free_form("**** The lock file ", kLockFileName,
                              " in this folder cannot be created or locked: ",
                              std::strerror(reason)));
    // A lock file that this user may not write is opened read-only, and some
    // file systems (NFS) lock only files open for writing.
    if (reason == EBADF)
      lines.push_back(free_form("**** It is open read-only, as this user may not write it,",
                                " and this file system locks only files open for writing"));
  }
  return lines;
}

std::vector<std::string> nothing_found_lines(int32_t IERR, const std::string& scan_file,
                                             float first_depth, float last_depth) {
  // Only these two codes mean that the window held nothing to give; any other code gets no line.
  if (IERR != kErrNoPick && IERR != kErrNoPickAccepted) return {};
  // kErrNoPick means no candidate anywhere in the window, and kErrNoPickAccepted means candidates
  // that all fell short. This flag picks the opening words and whether the "none strong enough"
  // clause is added.
  const bool no_candidate = IERR == kErrNoPick;
  return {free_form(no_candidate ? "**** No event found" : "**** No event accepted",
                    " in the depth window of ", scan_file, " (", first_depth, " to ", last_depth,
                    " m)", no_candidate ? "" : ": none of the candidates was strong enough",
                    "; no result file written")};
}

// line is the number the batch list reader gave the line, so the message points at that line of
// list_file.
std::vector<std::string> unusable_batch_line_lines(const std::string& list_file, int64_t line) {
  return {"", free_form("**** Line ", line, " of ", list_file,
                        " must hold two file names, the image file's and the parameter "
                        "file's; no run for it")};
}

// The message covers a file that holds only blank lines as well as an empty one, since neither
// holds a run line.
std::vector<std::string> empty_batch_list_lines(const std::string& list_file) {
  return {"", free_form("**** The batch list ", list_file,
                        " holds no run line (it is empty or blank); nothing was run")};
}

}  // namespace corvanta
