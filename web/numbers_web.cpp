// The conversions in the browser, whose C++ library has no <charconv> for
// doubles: reading plain decimals exactly by the fast path below, and all
// others by the C library's strtod, which rounds correctly there (musl's);
// writing by {fmt}'s shortest form, which reads back, and its exponent
// form.
#include "../driver/numbers.h"

#define FMT_HEADER_ONLY
#include <fmt/compile.h>
#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace holvane {

namespace {

// The exact powers of ten as doubles: 10^0 to 10^22.
constexpr double EXACT_TENS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A plain decimal (digits, a point, an exponent) whose digits make an
// integer M below 2^53 and whose value is M 10^k with |k| <= 22: both are
// exact doubles, so one multiplication or division rounds the value
// correctly, as strtod would (Clinger's fast path). Returns its end, or
// nullptr where the number is none of these (strtod then reads it).
const char* plainDecimal(const char* first, const char* last, double& value)
{
    const char* p = first;
    std::uint64_t digits = 0;
    int significant = 0, scale = 0;
    bool any = false;
    // Takes one digit into M (leading zeros are none of its 16); false past them.
    auto take = [&](char c) {
        any = true;
        if (digits == 0 && c == '0')
            return true;
        digits = digits * 10 + static_cast<unsigned>(c - '0');
        return ++significant <= 16;
    };
    for (; p != last && isDigit(*p); ++p)
        if (!take(*p))
            return nullptr;
    if (p != last && *p == '.')
        for (++p; p != last && isDigit(*p); ++p, --scale)
            if (!take(*p))
                return nullptr;
    if (!any)
        return nullptr;
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        const bool negative = e != last && *e == '-';
        if (e != last && (*e == '+' || *e == '-'))
            ++e;
        if (e != last && isDigit(*e)) {
            int exponent = 0;
            for (; e != last && isDigit(*e); ++e) {
                if (exponent > 1000)
                    return nullptr;
                exponent = exponent * 10 + (*e - '0');
            }
            scale += negative ? -exponent : exponent;
            p = e;
        }
    }
    // A letter or point right after the number (hex, "1.5.2", "1e5x") is
    // left to strtod, which knows where such a number ends.
    if (p != last && (std::isalpha(static_cast<unsigned char>(*p)) || *p == '.'))
        return nullptr;
    if (digits >= (std::uint64_t(1) << 53) || scale > 22 || scale < -22)
        return nullptr;
    const double m = static_cast<double>(digits);
    value = scale >= 0 ? m * EXACT_TENS[scale] : m / EXACT_TENS[-scale];
    return p;
}

// The characters that can be part of a number for strtod: digits, letters
// (exponents, hexadecimal digits, "inf", "nan(...)"), points, signs, and
// the parentheses and underscore of "nan(...)".
bool inNumber(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == '(' || c == ')'
           || c == '_';
}

} // namespace

const char* nearestDouble(const char* first, const char* last, bool hex, double& value)
{
    // strtod takes blanks and a sign of its own: none may come here.
    if (first == last || *first == ' ' || *first == '\t' || *first == '+' || *first == '-')
        return nullptr;
    // A number beginning "0x" is hexadecimal to strtod: never a plain one.
    const bool hex_prefix = last - first >= 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X');
    if (!hex && !hex_prefix)
        if (const char* end = plainDecimal(first, last, value))
            return end;
    // Only what can belong to the number is copied for strtod.
    const char* number_end = first;
    while (number_end != last && inNumber(*number_end))
        ++number_end;
    const std::string text = (hex ? "0x" : "") + std::string(first, number_end);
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
    // {fmt}'s exponent form rounds the exact value to the digits asked for,
    // a tie to the even digit, as printf does, and is several times faster
    // than the browser's printf; the fixed form, rare, is the C library's
    // (musl's), which rounds its printf exactly too.
    if (scientific && std::isfinite(x))
        return digits == 3 ? fmt::format_to(out, FMT_COMPILE("{:.3e}"), x) // the corrected values' form
                           : fmt::format_to(out, "{:.{}e}", x, digits);
    // A whole number below 10^18 in the fixed form without digits after the
    // point (a wavelength on a whole nanometre) is its integer, sign and all.
    if (!scientific && digits == 0 && std::fabs(x) < 1e18 && std::floor(x) == x) {
        if (std::signbit(x))
            *out++ = '-';
        return fmt::format_to(out, FMT_COMPILE("{}"), static_cast<long long>(std::fabs(x)));
    }
    const int n = std::snprintf(out, NUMBER_ROOM, scientific ? "%.*e" : "%.*f", digits, x);
    return out + (n > 0 ? n : 0);
}

} // namespace holvane
