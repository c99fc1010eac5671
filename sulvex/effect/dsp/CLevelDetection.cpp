/*
 * Owns the detection window, which setBufferSize replaces as a whole and the destructor releases.
 */
#include "sulvex/effect/dsp/CLevelDetection.h"

#include "sulvex/effect/dsp/AlignedMemory.h"

namespace DSP {
namespace Analyse {

CLevelDetection::~CLevelDetection() { MEMORY::freeBuffer(m_window); }

void CLevelDetection::setBufferSize(long n) {
    m_position = 0;
    float* old = m_window;
    m_window = n > 0 ? MEMORY::getEmptyBufferFloat(n) : nullptr;
    m_length = static_cast<int>(n);
    // The old window goes last, when m_window no longer points to it.
    MEMORY::freeBuffer(old);
}

}  // namespace Analyse
}  // namespace DSP
