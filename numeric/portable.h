// Elementary functions computed here, with the same operations on every
// system, for the exact integration: its responses then have the same bits
// on Linux, Windows, the page and from Python, whichever compiler built the
// program and whichever version of the system's library it runs with. Every
// function is written in additions, multiplications and divisions, which
// IEEE 754 rounds correctly everywhere, and floor, fmod, frexp and
// remainder, which are exact; nothing is contracted into fused
// multiply-adds (the build says so).
//
// Each is within 1 unit in the last place of the exact value over its
// whole range, tested against 50-digit values (tests/numeric); the
// bounds below are the derivations', and the largest errors the tests
// measure are 0.72 units for exp and 0.51-0.62 for the others, sin and cos
// over every finite argument.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace holvane::portable {

// A double-double: hi + lo, |lo| at most half a unit of hi's last place.
struct Pair {
    double hi, lo;
};

// a + b exactly, as hi + lo (Knuth's two-sum: any order of magnitude).
inline Pair twoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a b exactly, as hi + lo, without a fused multiply-add (Dekker's product:
// each factor split into two halves of 26 bits whose products are exact).
inline Pair twoProduct(double a, double b)
{
    constexpr double SPLIT = 134217729; // 2^27 + 1
    const double p = a * b;
    const double ca = SPLIT * a, cb = SPLIT * b;
    const double a_hi = ca - (ca - a), a_lo = a - a_hi;
    const double b_hi = cb - (cb - b), b_lo = b - b_hi;
    return {p, ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

// The integer nearest x (ties to even) for |x| < 2^51: added to 1.5 2^52,
// x is rounded to an integer by the addition itself. Without floor, which
// the x86-64 baseline has no instruction for.
inline double nearestInteger(double x)
{
    constexpr double ROUNDER = 0x1.8p52;
    return (x + ROUNDER) - ROUNDER;
}

// 2^k for an integral k from -1022 to 1023, from its bits: k + 2^52 + 1023
// holds k + 1023 in its lowest bits, which shifted up are 2^k's exponent.
// Built from a double, so that a nan k gives a nan (no conversion to an
// integer), and every step vectorises.
inline double powerOfTwo(double k)
{
    const double shifted = k + (0x1p52 + 1023);
    std::uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    bits <<= 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// x 2^k for an integral |k| <= 2044, in two exact steps and one rounding:
// the first factor keeps x normal, so a result below the normal range is
// rounded once.
inline double scaled(double x, double k)
{
    const double half = nearestInteger(k * 0.5);
    return (x * powerOfTwo(half)) * powerOfTwo(k - half);
}

// ln 2 in two parts: the first with 32 significant bits, so that k LN2_HI
// is exact for every |k| < 2^21.
constexpr double LN2_HI = 6.93147180369123816490e-01, LN2_LO = 1.90821492927058770002e-10;
constexpr double INV_LN2 = 1.44269504088896338700e+00;

// e^r - 1 - r for |r| <= 0.35: the Taylor series to r^13 (the first term
// left out, r^14/14!, is below 5e-18 of the result), r^2/2 exact as a pair
// and the rest by Horner's rule.
inline Pair expTail(double r)
{
    const Pair half_square = twoProduct(r, r * 0.5);
    const double rest =
        r * (r * r)
        * (1.0 / 6
           + r * (1.0 / 24
                  + r * (1.0 / 120
                         + r * (1.0 / 720
                                + r * (1.0 / 5040
                                       + r * (1.0 / 40320
                                              + r * (1.0 / 362880
                                                     + r * (1.0 / 3628800
                                                            + r * (1.0 / 39916800
                                                                   + r * (1.0 / 479001600
                                                                          + r * (1.0 / 6227020800)))))))))));
    return {half_square.hi, half_square.lo + rest};
}

// e^(x + x_lo) = 2^k (hi + lo) for |x| <= 746, to about 2^-60: x less k ln 2
// in two exact steps (Cody and Waite), the rounding of that difference
// and x_lo kept as a correction c, then e^(r + c) = e^r (1 + c).
struct Scaled {
    double k; // integral
    Pair value;
};

inline Scaled expParts(double x, double x_lo = 0)
{
    const double k = nearestInteger(x * INV_LN2);
    const double r_hi = x - k * LN2_HI, r_lo = k * LN2_LO;
    const double r = r_hi - r_lo;
    const double c = ((r_hi - r) - r_lo) + x_lo;
    const Pair one_plus_r = twoSum(1, r);
    const Pair tail = expTail(r);
    const Pair head = twoSum(one_plus_r.hi, tail.hi);
    // head.hi is 1 + r + r^2/2 alone: the correction c multiplies e^r
    // whole, its low part too (which near e^+-745 is some 1e-13 of it).
    const double lo_r = head.lo + (one_plus_r.lo + tail.lo);
    const double lo = lo_r + c * (head.hi + lo_r);
    const Pair sum = twoSum(head.hi, lo);
    return {k, sum};
}

// Overflow and underflow thresholds of e^x in doubles.
constexpr double EXP_OVERFLOW = 709.782712893384, EXP_UNDERFLOW = -745.1332191019412;

// Remez's rational approximation of e^r for |r| <= 0.35 (Sun's fdlibm):
// with c = r - r^2 (P1 + r^2 (P2 + ...)), r c / (2 - c) is e^r - 1 - r to
// 2^-59 of e^r; five terms and one division where the series needs
// thirteen.
constexpr double EXP_P1 = 1.66666666666666019037e-01, EXP_P2 = -2.77777777770155933842e-03,
                 EXP_P3 = 6.61375632143793436117e-05, EXP_P4 = -1.65339022054652515390e-06,
                 EXP_P5 = 4.13813679705723846039e-08;

// e^x for x from -746 to 710 (beyond them the scaling's bits overflow),
// within 0.8 units in the last place: x less k ln 2 as hi - lo (Cody and
// Waite), e^(hi - lo) = 1 - ((lo - r c / (2 - c)) - hi). Without a
// branch, so that a loop of them vectorises.
inline double expInRange(double x)
{
    const double k = nearestInteger(x * INV_LN2);
    const double hi = x - k * LN2_HI, lo = k * LN2_LO;
    const double r = hi - lo;
    const double t = r * r;
    const double c = r - t * (EXP_P1 + t * (EXP_P2 + t * (EXP_P3 + t * (EXP_P4 + t * EXP_P5))));
    return scaled(1 - ((lo - (r * c) / (2 - c)) - hi), k);
}

// e^x, within 0.8 units in the last place; +inf above 709.78, 0 below
// -745.13, nan for nan: beyond -746 and 710 the result is 0 or +inf
// whatever x is, and x clamped there still gives it by the scaling's own
// rounding.
inline double exp(double x)
{
    return expInRange(x < -746 ? -746 : x > 710 ? 710 : x);
}

// e^x - 1, within 0.6 units in the last place: for |x| < ln 2 / 2 the
// series itself, x + x^2/2 + ..., with no 1 to cancel against; beyond it
// 2^k e^r less 1, the pair kept through the subtraction. -1 below -40 (to
// the last bit), +inf above 709.78.
inline double expm1(double x)
{
    if (x == 0)
        return x; // -0 stays -0
    if (std::isnan(x) || x > EXP_OVERFLOW)
        return x > 0 ? HUGE_VAL : x;
    if (x < -40)
        return -1 + exp(x);
    if (std::fabs(x) < 0.5 * 0.6931471805599453) {
        const Pair tail = expTail(x);
        const Pair head = twoSum(x, tail.hi);
        return head.hi + (head.lo + tail.lo);
    }
    const Scaled e = expParts(x);
    const Pair whole = twoSum(scaled(e.value.hi, e.k), -1);
    return whole.hi + (whole.lo + scaled(e.value.lo, e.k));
}

// 2/3 as a pair.
constexpr double TWO_THIRDS_HI = 0.6666666666666666, TWO_THIRDS_LO = 3.700743415417188e-17;

// ln x as a pair, to about 2^-62 of it, for a positive, finite x: x = 2^e m
// with m in [sqrt(1/2), sqrt(2)), ln m = 2 atanh s = 2 (s + s^3/3 + s^5/5
// + ...), s = (m - 1)/(m + 1) at most 0.172 with its rounding kept as a
// second part. The term 2 s^3/3, up to a hundredth of ln m, is formed in
// pairs; the rest, below 6e-4 of it, by Horner's rule to s^25 (the next
// term is below 2^-66 of ln m).
inline Pair logPair(double x)
{
    int e;
    double m = std::frexp(x, &e); // x = m 2^e, m in [1/2, 1)
    if (m < 0.7071067811865476) {
        m *= 2;
        e -= 1;
    }
    const double numerator = m - 1; // exact, by Sterbenz's lemma
    const Pair denominator = twoSum(m, 1);
    const double s = numerator / denominator.hi;
    // The rounding of s: (numerator - s (m + 1)) / (m + 1), the product exact.
    const Pair s_times = twoProduct(s, denominator.hi);
    const double s_lo = ((numerator - s_times.hi) - s_times.lo - s * denominator.lo) / denominator.hi;
    const Pair s2 = twoProduct(s, s);
    const Pair s3 = twoProduct(s2.hi, s);
    const Pair cube = twoProduct(s3.hi, TWO_THIRDS_HI); // 2 s^3 / 3
    const double cube_lo = cube.lo + (s3.hi * TWO_THIRDS_LO + (s3.lo + s2.lo * s) * TWO_THIRDS_HI);
    const double higher =
        s3.hi * s2.hi
        * (2.0 / 5
           + s2.hi * (2.0 / 7
                      + s2.hi * (2.0 / 9
                                 + s2.hi * (2.0 / 11
                                            + s2.hi * (2.0 / 13
                                                       + s2.hi * (2.0 / 15
                                                                  + s2.hi * (2.0 / 17
                                                                             + s2.hi * (2.0 / 19
                                                                                        + s2.hi * (2.0 / 21
                                                                                                   + s2.hi * (2.0 / 23
                                                                                                              + s2.hi * (2.0 / 25)))))))))));
    // s_lo's share: 2 s_lo (1 + s^2), to first order.
    const double rest = cube_lo + higher + 2 * s_lo * (1 + s2.hi);
    const double k = e;
    const Pair head = twoSum(k * LN2_HI, 2 * s);
    const Pair with_cube = twoSum(head.hi, cube.hi);
    return twoSum(with_cube.hi, (head.lo + with_cube.lo) + (rest + k * LN2_LO));
}

// Whether y is an odd integer.
inline bool oddInteger(double y)
{
    return std::fabs(y) < 9007199254740992.0 && std::floor(y) == y && std::fmod(y, 2) != 0;
}

// x^y, within 0.52 units in the last place for every finite result (1,204
// cases, |y ln x| up to 708, in tests/numeric/elementary_cases.txt), as
// e^(y ln x) with y ln x kept as a pair; the edges as C's pow has them (x^0 = 1 and 1^y = 1 for every
// x and y, a nan otherwise for a nan, 0 and infinities by their signs, a
// nan for a negative x and a y that is no integer).
inline double pow(double x, double y)
{
    if (y == 0 || x == 1)
        return 1;
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    if (x < 0 || (x == 0 && std::signbit(x))) {
        if (std::isfinite(y) && std::floor(y) != y)
            return NAN;
        const double magnitude = pow(-x, y);
        return oddInteger(y) ? -magnitude : magnitude;
    }
    if (std::isinf(y)) {
        if (x == 1)
            return 1;
        return (x > 1) == (y > 0) ? HUGE_VAL : 0;
    }
    if (x == 0)
        return y < 0 ? HUGE_VAL : 0;
    if (std::isinf(x))
        return y < 0 ? 0 : HUGE_VAL;
    const Pair ln_x = logPair(x);
    const Pair product = twoProduct(y, ln_x.hi);
    const double exponent = product.hi, exponent_lo = product.lo + y * ln_x.lo;
    if (exponent > EXP_OVERFLOW + 1)
        return HUGE_VAL;
    if (exponent < EXP_UNDERFLOW - 1)
        return 0;
    const Scaled e = expParts(exponent, exponent_lo);
    return scaled(e.value.hi + e.value.lo, e.k);
}

// pi/2 in three parts (Cody and Waite): the first two with 32 significant
// bits or fewer, so that j times each is exact for every |j| < 2^20.
constexpr double HALF_PI_1 = 1.57079632673412561417e+00, HALF_PI_2 = 6.07710050630396597660e-11,
                 HALF_PI_3 = 2.02226624879595063154e-21;
// pi/2 as a pair.
constexpr double HALF_PI_HI = 1.5707963267948966, HALF_PI_LO = 6.123233995736766e-17;

// sin r and cos r for |r| <= pi/4 + a little, r = r_hi + r_lo. sin: r +
// r^3 (-1/6 + ...), the series to r^17; cos: 1 - r^2/2 + ..., r^2/2 as an
// exact pair, the series to r^18. Each term left out is below 2^-62 of the
// result; r_lo enters as its first-order term.
inline double sinKernel(double r, double r_lo)
{
    const double r2 = r * r;
    const double rest =
        r * r2
        * (-1.0 / 6
           + r2 * (1.0 / 120
                   + r2 * (-1.0 / 5040
                           + r2 * (1.0 / 362880
                                   + r2 * (-1.0 / 39916800
                                           + r2 * (1.0 / 6227020800
                                                   + r2 * (-1.0 / 1307674368000
                                                           + r2 * (1.0 / 355687428096000))))))));
    return r + (rest + r_lo * (1 - 0.5 * r2));
}

inline double cosKernel(double r, double r_lo)
{
    const Pair half_square = twoProduct(r, r * 0.5);
    const double r2 = r * r;
    const double rest =
        r2 * r2
        * (1.0 / 24
           + r2 * (-1.0 / 720
                   + r2 * (1.0 / 40320
                           + r2 * (-1.0 / 3628800
                                   + r2 * (1.0 / 479001600
                                           + r2 * (-1.0 / 87178291200
                                                   + r2 * (1.0 / 20922789888000
                                                           + r2 * (-1.0 / 6402373705728000))))))));
    const Pair head = twoSum(1, -half_square.hi);
    return head.hi + ((head.lo - half_square.lo) + (rest - r_lo * r));
}

// The bits of 2/pi after the binary point, 1280 of them in 32-bit words
// (0.10100010111110011000...): enough for the reduction of any double.
constexpr std::uint32_t TWO_OVER_PI_BITS[40] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561,
    0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484,
    0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b,
    0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08, 0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d,
};

// 32 bits of 2/pi from bit `first` on (bit 1 is the first after the point).
inline std::uint32_t twoOverPiBits(int first)
{
    const int word = (first - 1) / 32, offset = (first - 1) % 32;
    const std::uint64_t pair = (static_cast<std::uint64_t>(TWO_OVER_PI_BITS[word]) << 32) | TWO_OVER_PI_BITS[word + 1];
    return static_cast<std::uint32_t>(pair >> (32 - offset));
}

// An angle as the multiple of pi/2 nearest it and the rest: j in [0, 4)
// (mod 4) and r, at most pi/4 + a little, as a pair.
struct Reduced {
    int q;
    Pair r;
};

// The reduction of a finite |x| >= 2^19 (Payne and Hanek), in integers:
// x = m 2^e with m an integer of 53 bits, and x 2/pi mod 4 is m times the
// 192 bits of 2/pi that start where m 2^e turns the bits before them into
// multiples of 4. The product holds the two bits of the quarter count and
// 190 or more of the fraction, of which 126 are kept: the bits of 2/pi left
// out change it by less than 2^-136, and no double lies closer than about
// 2^-61 quarter turns to a multiple of pi/2, so the rest keeps some 64
// bits. Exact integer arithmetic, so the same bits everywhere.
inline Reduced reducedExactly(double x)
{
    int exponent;
    const double mantissa = std::frexp(std::fabs(x), &exponent); // |x| = mantissa 2^exponent
    const std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    const int e = exponent - 53; // |x| = m 2^e
    // Bits of 2/pi before `first` make m 2^e 2/pi a multiple of 4.
    const int first = e - 1 > 1 ? e - 1 : 1;
    constexpr int LIMBS = 6; // 192 bits, most significant first
    std::uint32_t window[LIMBS];
    for (int k = 0; k < LIMBS; ++k)
        window[k] = twoOverPiBits(first + 32 * k);
    // m times the window, in 32-bit limbs, least significant first.
    std::uint32_t product[LIMBS + 2] = {};
    const std::uint64_t m_limbs[2] = {m & 0xffffffffu, m >> 32};
    for (int i = 0; i < 2; ++i) {
        std::uint64_t carry = 0;
        for (int k = 0; k < LIMBS; ++k) {
            const int at = i + k;
            const std::uint64_t sum = m_limbs[i] * window[LIMBS - 1 - k] + product[at] + carry;
            product[at] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        product[i + LIMBS] = static_cast<std::uint32_t>(carry);
    }
    // The product is x 2/pi 2^fraction_bits (mod 4 2^fraction_bits).
    const int fraction_bits = first + 32 * LIMBS - 1 - e;
    const auto bitsAt = [&](int low) { // 64 bits of the product from bit `low` on
        std::uint64_t v = 0;
        for (int b = 63; b >= 0; --b) {
            const int at = low + b;
            const std::uint64_t bit = at < 0 ? 0 : (product[at / 32] >> (at % 32)) & 1u;
            v = (v << 1) | bit;
        }
        return v;
    };
    const std::uint64_t top = bitsAt(fraction_bits - 62); // 2 bits of the count, 62 of the fraction
    const std::uint64_t next = bitsAt(fraction_bits - 126);
    int j = static_cast<int>(top >> 62);
    // The fraction, in [0, 1), as a pair, to 2^-126: taken to [-1/2, 1/2)
    // with the count one more where it is a half or more.
    double f_hi = std::ldexp(static_cast<double>((top & ((std::uint64_t{1} << 62) - 1)) >> 9), -53);
    double f_lo = std::ldexp(static_cast<double>(((top & 511) << 55) | (next >> 9)), -117);
    if (f_hi >= 0.5) {
        j += 1;
        f_hi -= 1; // exact
    }
    const Pair f = twoSum(f_hi, f_lo);
    // The rest in radians: the fraction times pi/2.
    const Pair head = twoProduct(f.hi, HALF_PI_HI);
    const Pair rest = twoSum(head.hi, head.lo + (f.hi * HALF_PI_LO + f.lo * HALF_PI_HI));
    if (x < 0)
        return {(4 - j % 4) % 4, {-rest.hi, -rest.lo}};
    return {j % 4, rest};
}

// The angle quarters pi/2 + r as a quarter turn count q in [0, 4) and a rest
// r' in [-pi/4, pi/4] (a pair): for |r| < 2^19 (any angle the model
// meets) the multiple of pi/2 nearest r taken off in the three exact parts
// of pi/2; beyond, reducedExactly.
inline Reduced reduced(int quarters, double r)
{
    if (!(std::fabs(r) < 0x1p19)) {
        const Reduced exact = reducedExactly(r);
        return {((quarters % 4 + exact.q) % 4 + 4) % 4, exact.r};
    }
    const double j = nearestInteger(r * (2 / 3.141592653589793));
    const double r1 = r - j * HALF_PI_1;
    const double w = j * HALF_PI_2;
    const Pair r2 = twoSum(r1, -w);
    const Pair rest = twoSum(r2.hi, r2.lo - j * HALF_PI_3);
    const int q = ((quarters % 4 + static_cast<int>(j)) % 4 + 4) % 4;
    return {q, rest};
}

// sin(quarters pi/2 + r) and cos(quarters pi/2 + r): angles given as whole
// quarter turns and a rest in radians, so that an angle near a right angle
// carries its distance from it to the last bit. Within 0.62 units in the
// last place for every finite r; nan for an infinite or nan r.
inline double sin(double r, int quarters = 0)
{
    if (!std::isfinite(r))
        return r - r;
    if (r == 0 && (quarters & 3) == 0)
        return r; // sin(-0) = -0
    const Reduced a = reduced(quarters, r);
    switch (a.q) {
    case 0: return sinKernel(a.r.hi, a.r.lo);
    case 1: return cosKernel(a.r.hi, a.r.lo);
    case 2: return -sinKernel(a.r.hi, a.r.lo);
    default: return -cosKernel(a.r.hi, a.r.lo);
    }
}

inline double cos(double r, int quarters = 0)
{
    return sin(r, quarters + 1);
}

} // namespace holvane::portable
