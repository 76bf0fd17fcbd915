/*
 * Formats and reads back rows of the comma-separated picks list, and rewrites the list whole for
 * breakouts. picks_row builds the fixed-format rows. parse_picks_list_row splits a row on commas
 * and trims spaces before handing each field to parse_real.
 */
#include "engine/picking/picks_list.h"

#include <unistd.h>

#include "common/fortran_format.h"
#include "common/free_form_line.h"
#include "common/free_form_reader.h"

namespace corvanta {

namespace {

// F10.4, F6.2, F6.2, then E13.6 for each further value, joined by commas.
std::string picks_row(std::span<const float> v) {
  // v must hold at least three values; the eight of a sinusoid row give three fixed fields and
  // five E13.6 fields.
  std::string row = format_f(v[0], 10, 4);
  row += ',';
  row += format_f(v[1], 6, 2);
  row += ',';
  row += format_f(v[2], 6, 2);
  for (size_t i = 3; i < v.size(); ++i) {
    row += ',';
    row += format_e(v[i], 13, 6);
  }
  return row;
}

}  // namespace

std::string picks_list_sinusoid_row(const std::array<float, 8>& v) { return picks_row(v); }

std::string picks_list_breakout_row(const std::array<float, 6>& v) { return picks_row(v) + ','; }

bool parse_picks_list_row(std::string_view row, std::span<float> values) {
  size_t pos = 0;
  for (float& value : values) {
    // After a last field with no comma, pos is row.size() + 1, so asking for one more value fails
    // here; for example, "1.0,2.0" read as three values gives false.
    if (pos > row.size()) return false;
    const size_t comma = row.find(',', pos);
    const size_t end = comma == std::string_view::npos ? row.size() : comma;
    std::string_view field = row.substr(pos, end - pos);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    if (!parse_real(field, value)) return false;
    pos = end + 1;
  }
  return true;
}

bool rewrite_breakout_picks_list(std::FILE* file, std::span<const std::array<float, 6>> rows) {
  std::rewind(file);
  // Truncating after the rewind discards the old list, so a shorter new list leaves no old tail
  // behind.
  if (ftruncate(fileno(file), 0) != 0) return false;
  std::string text = free_form("Depth,Azimuth,Tilt,Length,Opening,Type") + "\n" +
                     free_form("m,deg,deg,m,deg,Comment") + "\n";
  for (const auto& r : rows)
    text += free_form(r[0], ",", r[1], ",", r[2], ",", r[3], ",", r[4], ",", r[5]) + "\n";
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

}  // namespace corvanta
