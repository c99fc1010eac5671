#pragma once

#include <cstdint>

// Values of the wavetable synthesizer that its design leaves open, kept in one place.
namespace sarn {

// Room reverb: the random tap gains come from one process-wide 31-bit linear congruential
// generator (x * 1103515245 + 12345 mod 2^31, scaled by 1/2147483647), seeded with this value
// unless PLUGIN_TEST_SEED is set, so successive instances draw different gains.
constexpr uint32_t kReverbRandomSeed = 1;

} // namespace sarn
