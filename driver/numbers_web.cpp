// The conversions in the browser, whose C++ library has no <charconv> for
// doubles: reading by the C library's strtod, which rounds correctly
// there (musl's), and writing by {fmt}'s shortest form, which reads back.
#include "numbers.h"

#define FMT_HEADER_ONLY
#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace holvane {

const char* nearestDouble(const char* first, const char* last, bool hex, double& value)
{
    // strtod takes blanks and a sign of its own: none may come here.
    if (first == last || *first == ' ' || *first == '\t' || *first == '+' || *first == '-')
        return nullptr;
    const std::string text = (hex ? "0x" : "") + std::string(first, last);
    char* end = nullptr;
    const double x = std::strtod(text.c_str(), &end);
    const std::size_t used = static_cast<std::size_t>(end - text.c_str());
    if (used == 0 || (hex && used <= 2))
        return nullptr;
    value = x;
    return first + (used - (hex ? 2 : 0));
}

namespace {

std::string shortestFixed(double x)
{
    // {fmt} gives the shortest digits, in exponent form where that is
    // shorter ("1e-05", "1.5e+22"): the point is moved to where the fixed
    // form has it.
    const std::string shortest = fmt::format("{}", x);
    const std::size_t e = shortest.find('e');
    if (e == std::string::npos)
        return shortest;
    const bool negative = shortest[0] == '-';
    std::string digits;
    int point = 0; // digits before the point
    bool seen_point = false;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
        if (shortest[i] == '.') {
            seen_point = true;
            continue;
        }
        digits += shortest[i];
        point += !seen_point;
    }
    point += std::atoi(shortest.c_str() + e + 1);
    std::string fixed;
    if (point <= 0)
        fixed = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    else if (static_cast<std::size_t>(point) >= digits.size())
        fixed = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    else
        fixed = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    return (negative ? "-" : "") + fixed;
}

} // namespace

char* writeNumber(char* out, double x, int digits, bool scientific)
{
    if (std::isnan(x))
        return writeNotANumber(out, x);
    if (digits < 0) {
        const std::string text = shortestFixed(x);
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    // The browser's C library (musl) rounds its printf exactly.
    const int n = std::snprintf(out, NUMBER_ROOM, scientific ? "%.*e" : "%.*f", digits, x);
    return out + (n > 0 ? n : 0);
}

} // namespace holvane
