// The bit pattern of a double: tells apart what == does not (0 and -0, one
// not-a-number and another) and equates what == does not (a not-a-number
// with itself).
#pragma once

#include <cstdint>
#include <cstring>

namespace holvane {

inline std::uint64_t bits(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

} // namespace holvane
