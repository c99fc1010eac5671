#include "pravex/fx/dsp/CRandom.h"

#include <ctime>

#include "platform/Platform.h"

namespace {

// The 31-bit generator that stands in for the C library's rand(): x' = x * 1103515245 + 12345
// mod 2^31. Local, lock-free, and the same on every system.
uint32_t Next31(uint32_t& x)
{
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
    return x;
}

}  // namespace

uint32_t CRandom::ClockSeed()
{
    uint32_t seed;
    if (const auto testSeed = platform::testSeed()) {
        seed = *testSeed;
    } else {
        const auto t = static_cast<uint32_t>(time(nullptr));
        const auto k1 = static_cast<uint32_t>(clock());
        const auto k2 = static_cast<uint32_t>(clock());
        seed = t * k1 + k2 + 1235354u;
    }
    uint32_t x = seed;
    const uint32_t r1 = Next31(x);
    const uint32_t r2 = Next31(x);
    return r1 * r2 + 243551u;
}

CRandom::CRandom()
{
    Seed(ClockSeed());
}

CRandom::CRandom(uint32_t seed)
{
    Seed(seed);
}
