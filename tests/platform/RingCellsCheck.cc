// Compiled by the ring's cell-count checks only (not part of a test binary; hence .cc): a ring of CELLS cells.
#include "platform/EventRing.h"

int main()
{
    platform::EventRing<int> ring{platform::RingCells<CELLS>{}};
    return ring.capacity() == CELLS ? 0 : 1;
}
