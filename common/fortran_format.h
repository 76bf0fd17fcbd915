#pragma once
// Fixed-layout number fields as the system's text files and listings use them:
//   Iw   integer right-aligned in w characters;
//   Fw.d fixed point, d decimals, right-aligned in w characters;
//   Ew.d optional minus, "0.", d digits, "E", exponent sign and two digits,
//        right-aligned in w characters.
// A value that does not fit its field is written as w asterisks.

#include <cstdint>
#include <string>

namespace corvanta {

std::string format_i(int64_t value, int w);
std::string format_f(double value, int w, int d);
std::string format_e(double value, int w, int d);

}  // namespace corvanta
