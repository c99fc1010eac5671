/*
 * Chooses the seed at run time for a generator constructed without one.
 */
#include "ulk/engine/Random31.h"

#include "platform/Platform.h"
#include "ulk/plugin/ImplementerConstants.h"

namespace ulk {

uint32_t Random31::defaultSeed() {
  if (auto seed = platform::testSeed()) return *seed;
  return kDefaultRandomSeed;
}

}  // namespace ulk
