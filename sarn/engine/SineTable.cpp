/*
 * Computes the table under call_once, so concurrent first callers wait until every entry, guard
 * point included, is filled.
 */
#include "sarn/engine/SineTable.h"

#include <cmath>
#include <mutex>

float g_fSinTab[2049];

void BuildSinTab()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int j = 0; j <= 2048; ++j)
            g_fSinTab[j] = static_cast<float>(0.999 * std::sin(2.0 * 3.14159265358979323846 * j / 2048.0));
    });
}
