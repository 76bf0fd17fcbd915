#pragma once
// The values of one run as the parameter file (or the console dialogue that
// creates it) gives them, and the table of run options.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

struct RunOption {
  int32_t IOPT;
  std::string_view title;  // printed when an existing file is read
  int32_t run_code;        // iSeq of the run record
};

// The option's entry, or nullptr for an option outside the table.
const RunOption* find_run_option(int32_t IOPT);

// Run codes of the two picking runs; every other code is a filtering run.
inline constexpr int32_t kSinusoidPicking = 1;
inline constexpr int32_t kBreakoutPicking = -1;

struct RunParameters {
  float ZMIN = 0.0f, ZMAX = 0.0f;  // depth window (m)
  int32_t IOPT = 0;
  int32_t run_code = 0;  // iSeq
  std::string title;
  float ANGC = 0.0f, ANGS = 0.0f;    // options -6 and 7
  float WHEAD = 0.0f, WSHLD = 0.0f;  // option 7
  float DIAM = 0.0f;                 // borehole diameter (mm)
  // Picking runs only.
  int32_t IAMP = -1;  // event polarity; -1 in filtering runs
  float AMPMIN = 0.0f;
  float F_DEN = 0.0f;  // events per metre
  float trial_min = 0.0f, trial_max = 0.0f, trial_inc = 0.0f;  // core angles (deg) or breakout lengths (m)
  // Sinusoid picking only.
  float THICK = 0.0f;  // mm
  bool cutoffs_given = false;  // |THICK| >= 1: the two cutoffs below were read
  float strong_cutoff = 0.0f, moderate_cutoff = 0.0f;
  float APPMAX = 0.0f;  // metres (the file holds millimetres)
  // Every run.
  std::string scan_file;  // the interactive run's scan file; batch runs take the list's
  int32_t ICOLOR = 0;     // 0 grey, 1 colour
  char CHANNEL = 'X';
  std::optional<std::string> blanking_file;  // picking runs, when one is named

  bool picking() const { return run_code == kSinusoidPicking || run_code == kBreakoutPicking; }
};

// ICOLOR of a scan file name: 1 when its extension holds a 'g' or 'G' (the
// whole base name when there is no extension), else 0.
int32_t colour_flag(std::string_view scan_file);

// The engine takes the blanking file's name in a field of fixed length; a
// longer name would be cut and could name another file.
bool blanking_name_fits(std::string_view name);

// The blanking file's name as a run takes it from a parameter file or an
// answer: that field is padded with blanks, so blanks at the end are no part
// of the name, and blanks alone name no file.
std::string trimmed_blanking_name(std::string_view text);

// F_DEN sizes the event ranking's depth windows and the pick capacity; only
// a positive, finite number of events per metre gives them a size.
bool events_per_metre_usable(float F_DEN);

// AMPMIN from its text: a number ending in '%' is a percentage of the scan's
// full scale (x 5.0) unless it is negative; any other number stands as it
// is. False when the text holds no number.
bool ampmin_from_text(std::string_view text, float& AMPMIN);

}  // namespace corvanta
