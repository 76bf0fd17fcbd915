#pragma once
// Arctangent in single precision, in radians, the same bits on every
// processor. The C library's atanf is computed differently on different
// processors (on arm64 its polynomial is evaluated with fused multiply-adds),
// and one unit in the last place of an angle shows up in a filtered image.
// This one gives, for every one of the 2^32 floats, the bits that the C
// library of Debian 12 on x86-64 gives, so x86-64's results keep theirs.

namespace corvanta {

float arctan(float x);

}  // namespace corvanta
