// The two conversions between doubles and decimal text that must round
// correctly and alike on every system; one file for each C++ library,
// chosen by CMake.
#pragma once

#include <cmath>
#include <string>

namespace holvane {

// The double nearest the number that begins at first (no blanks or sign
// before it): decimal digits with a point and an exponent, "inf",
// "infinity" or "nan" in any case; with hex, the hexadecimal digits after
// "0x", with a point and a binary exponent. Numbers out of range read as
// infinities or zeros. Returns where the number ends, or nullptr where
// none begins (value unchanged).
const char* nearestDouble(const char* first, const char* last, bool hex, double& value);

// Room for any text of the two writers below and its line's neighbours:
// "%.0f" of the largest double has 309 digits, the shortest fixed form of
// the smallest subnormal 326 characters.
constexpr int NUMBER_ROOM = 400;

// Writes at out, with NUMBER_ROOM characters of room, x (finite) as the
// shortest plain decimal, without an exponent, that reads back as x
// (450.15, 0.00001, 10000000000000000000000), or with digits >= 0 as printf's "%.<digits>f" or, with
// scientific, "%.<digits>e": the decimal nearest x's exact value, a tie to
// the even digit, an exponent of at least two digits; as printf writes it
// on Linux, byte for byte, without a call of printf. Infinities as "inf"
// and "-inf", not-a-numbers as "nan" and "-nan" by their sign. Returns the
// end of what it wrote.
char* writeNumber(char* out, double x, int digits, bool scientific);

// A not-a-number as writeNumber writes it, "nan" or "-nan" by its sign,
// at out; returns the end.
inline char* writeNotANumber(char* out, double x)
{
    const char* text = std::signbit(x) ? "-nan" : "nan";
    for (; *text; ++text)
        *out++ = *text;
    return out;
}

} // namespace holvane
