// Truncation toward zero of a float into a 32-bit int, defined for every input: NaN gives 0 and
// values beyond the int range saturate.
#pragma once

#include <cstdint>
#include <limits>

inline int32_t TruncateToInt(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.f)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}
