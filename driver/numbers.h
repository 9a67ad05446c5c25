// The two conversions between doubles and decimal text that must round
// correctly and alike on every system; one file for each C++ library,
// chosen by CMake.
#pragma once

#include <string>

namespace holvane {

// The double nearest the number that begins at first (no blanks or sign
// before it): decimal digits with a point and an exponent, "inf",
// "infinity" or "nan" in any case; with hex, the hexadecimal digits after
// "0x", with a point and a binary exponent. Numbers out of range read as
// infinities or zeros. Returns where the number ends, or nullptr where
// none begins (value unchanged).
const char* nearestDouble(const char* first, const char* last, bool hex, double& value);

// The shortest plain decimal, without an exponent, that reads back as x
// (finite): 450.15, 0.00001, 10000000000000000000000.
std::string shortestFixed(double x);

} // namespace holvane
