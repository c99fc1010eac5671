/*
 * Clears the live flag before polling the count, so feeds entering later store nothing.
 */
#include "sulvex/editor/EditorFeedGate.h"

#include "platform/WaitPause.h"

namespace Sulvex {

void EditorFeedGate::close() {
    m_live.store(false, std::memory_order_seq_cst);
    platform::WaitPause pause;
    while (m_inFlight.load(std::memory_order_seq_cst) != 0) pause();
}

}  // namespace Sulvex
