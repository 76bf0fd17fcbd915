#pragma once
// "TEMP.WAR", the comma-separated list of accepted events of a picking run
// with classes. Event rows are fixed-layout (F10.4, two F6.2, then E13.6
// fields, joined by commas); the class ranking reads them back, so ranked
// values carry exactly the precision of this text.

#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace corvanta {

inline constexpr const char* kPicksListHeader1 = "Depth,Azimuth,Dip,Aperture,Comment";
inline constexpr const char* kPicksListHeader2 = "m,deg,deg,mm, ";

// Sinusoid row: depth, azimuth, dip, aperture (mm), amplitude, Sdeviation,
// Continuity, Roughness.
std::string picks_list_sinusoid_row(const std::array<float, 8>& v);
// Breakout row: depth, azimuth, tilt, length, opening, amplitude; the row
// ends with a comma.
std::string picks_list_breakout_row(const std::array<float, 6>& v);

// Reads the first values.size() comma-separated numbers of a row. False when
// the row holds fewer, or a field that is not a number.
bool parse_picks_list_row(std::string_view row, std::span<float> values);

// Replaces the whole list with the breakout header and one free-form row per
// event (depth, azimuth, tilt, length, opening, amplitude). False when the
// file cannot be rewritten.
bool rewrite_breakout_picks_list(std::FILE* file, std::span<const std::array<float, 6>> rows);

}  // namespace corvanta
