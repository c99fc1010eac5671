// The band-limited step shared by the oscillators: a minimum-phase band-limited unit step,
// oversampled 64 times. Entry k is the step's value k / 64 samples after the jump; it starts
// near 0, overshoots to about 1.21 after four samples, rings, and is exactly 1.0 from entry 2025
// to the end.
#pragma once

#include "ulk/plugin/ImplementerConstants.h"

namespace ulk {

// The table of kBlepTableSize floats, computed at build time (tools/ulkblep) and read-only.
const float* blepTable();

}  // namespace ulk
