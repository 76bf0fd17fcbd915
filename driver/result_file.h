#pragma once
// The result file of a run, beside its scan file: the sinusoid picks list
// (.war), the breakout picks list (.waj) or the filtered scan (.wax), all
// comma-separated text with two header records.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvanta {

// The scan file's name without its extension, "+", the part of the
// parameter file's name from after the folder separator that precedes its
// last '.' up to and including that '.', then "war", "waj" or "wax" by run
// code. Folders end at '/' or '\'. The scan file's extension is looked for
// in its own name only; the parameter file's last '.' may lie in a folder's
// name (sub/p.d/params gives "p."), but not in a "." or ".." folder.
std::string result_file_name(std::string_view scan_file, std::string_view parameter_file,
                             int32_t run_code);

// One event row as the engine returns it: nine values (depth, azimuth,
// dip or tilt, index, amplitude, then by kind: Sdeviation, Continuity,
// aperture (m), Roughness, or length (m), opening).
std::string sinusoid_pick_record(std::span<const float, 9> v);  // 93 characters
std::string breakout_pick_record(std::span<const float, 9> v);  // 60 characters

// Where the filter run left the filtered image: destination rows JSS - 200
// to JFF - 200, columns IS17 to IF17, NX of them.
struct FilteredPlacement {
  int32_t NX = 0, JSS = 0, JFF = 0, IS17 = 0, IF17 = 0;
};

// What became of a result file: `problem` says why none was written;
// `warning`, what is in doubt about one that was (its folder could not be
// flushed to the disk, so a power cut may yet take the new name back).
struct WriteOutcome {
  std::optional<std::string> problem;
  std::optional<std::string> warning;
};

// Writes the picks list of a picking run (run code 1 or -1) from the first
// `count` rows of `dest` (nine values per row). The file is written under a
// short temporary name in its folder, flushed to the disk and renamed when
// complete, so it is never left half written, also when the program is
// interrupted (see interrupt_cleanup.h) or the power fails.
WriteOutcome write_picks_list(const std::string& name, int32_t run_code,
                              std::span<const float> dest, int32_t count);

// Writes the filtered scan: a depth per row from the window's first depth
// and step, then the NX filtered values of the row. Refuses a placement
// that does not lie inside `dest` (dest_cols values per row).
WriteOutcome write_filtered_scan(const std::string& name, const FilteredPlacement& at,
                                 float first_depth, float step, std::span<const float> dest,
                                 int32_t dest_cols);

}  // namespace corvanta
