#include "sulvex/editor/EditorFeedGate.h"

#include <thread>

namespace Sulvex {

void EditorFeedGate::close() {
    m_live.store(false, std::memory_order_seq_cst);
    while (m_inFlight.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

}  // namespace Sulvex
