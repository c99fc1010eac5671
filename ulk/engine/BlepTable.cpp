#include "ulk/engine/BlepTable.h"

namespace ulk {

// Computed at build time by tools/ulkblep.
extern const float kBlepStep[kBlepTableSize];

const float* blepTable() { return kBlepStep; }

}  // namespace ulk
