// Computes UlkPoly's band-limited step (see ulk/engine/BlepTable.h for what it holds). Used by
// the ulkblep tool, which compiles the result into the engine, and by the engine's tests.
#pragma once

#include <array>

#include "ulk/plugin/ImplementerConstants.h"

namespace ulk {

std::array<float, kBlepTableSize> makeBlepStep();

}  // namespace ulk
