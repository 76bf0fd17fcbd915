#include "driver/run_parameters.h"

#include <cmath>
#include <sstream>
#include <string>

#include "common/free_form_reader.h"
#include "driver/base_name.h"
#include "engine/modules/module_variables.h"

namespace corvanta {

namespace {

constexpr RunOption kRunOptions[] = {
    {1, "DE-STRIPING THE SCAN", 3},
    {2, "SINUSOID PICKING", kSinusoidPicking},
    {3, "BREAKOUT PICKING", kBreakoutPicking},
    {4, "SHARPENING THE SCAN", 4},
    {5, "DE-STRIPING & SHARPENING THE SCAN", 5},
    {6, "UNSCORING THE SCAN", 6},
    {-6, "UNSCORING THE SCAN", 6},
    {7, "UNSCORE & HIGH CUT", 7},
};

// The first free-form value of a text as a real; an empty value is no number.
bool first_real(const std::string& text, float& value) {
  std::istringstream in(text);
  FreeFormReader reader(in);
  return reader.read(value) == ReadStatus::Ok && !reader.null_seen();
}

}  // namespace

const RunOption* find_run_option(int32_t IOPT) {
  for (const RunOption& option : kRunOptions)
    if (option.IOPT == IOPT) return &option;
  return nullptr;
}

int32_t colour_flag(std::string_view scan_file) {
  // Only the base name counts: a folder may hold a '.' or a 'g' of its own.
  std::string_view base = scan_file.substr(base_name_start(scan_file));
  const size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) base.remove_prefix(dot + 1);
  return base.find_first_of("gG") != std::string_view::npos ? 1 : 0;
}

bool events_per_metre_usable(float F_DEN) { return std::isfinite(F_DEN) && F_DEN > 0.0f; }

bool blanking_name_fits(std::string_view name) { return name.size() <= kBlankingFileNameLength; }

std::string trimmed_blanking_name(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

bool ampmin_from_text(std::string_view text, float& AMPMIN) {
  std::string t(text);
  float value = -1.0f;
  const size_t percent = t.rfind('%');
  if (percent != std::string::npos) {
    t[percent] = ' ';
    float v = 0.0f;
    if (!first_real(t, v)) return false;
    value = v * 5.0f;  // amplitudes are scaled to -500..500, so 1 % is 5
  }
  if (value < 0.0f) {
    // No percentage, or a negative one: the number stands as written.
    if (!first_real(t, value)) return false;
  }
  AMPMIN = value;
  return true;
}

}  // namespace corvanta
