// The conversions by the C++ library's <charconv>, which GCC's library
// implements exactly on every system it runs on.
#include "numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace holvane {

const char* nearestDouble(const char* first, const char* last, bool hex, double& value)
{
    double x = 0;
    const std::from_chars_result read =
        std::from_chars(first, last, x, hex ? std::chars_format::hex : std::chars_format::general);
    if (read.ec == std::errc::invalid_argument)
        return nullptr;
    if (read.ec == std::errc::result_out_of_range) {
        // Beyond the doubles: from_chars leaves the value, strtod gives the
        // infinity or the zero that every system agrees on.
        x = std::strtod(((hex ? "0x" : "") + std::string(first, read.ptr)).c_str(), nullptr);
    }
    value = x;
    return read.ptr;
}

char* writeNumber(char* out, double x, int digits, bool scientific)
{
    if (std::isnan(x))
        return writeNotANumber(out, x);
    // GCC's to_chars rounds as glibc's printf does: to the nearest of the
    // exact binary value, ties to even.
    if (digits < 0)
        return std::to_chars(out, out + NUMBER_ROOM, x, std::chars_format::fixed).ptr;
    return std::to_chars(out, out + NUMBER_ROOM, x,
                         scientific ? std::chars_format::scientific : std::chars_format::fixed, digits)
        .ptr;
}

} // namespace holvane
