/*
 * Owns one aligned block, which setSize replaces and the destructor frees; while the block is
 * null, clear and shiftLeft do nothing.
 */
#include "sulvex/effect/dsp/CFloatBuffer.h"

#include <cstring>
#include <limits>

#include "sulvex/effect/dsp/AlignedMemory.h"

namespace DSP {
namespace MEMORY {

CFloatBuffer::~CFloatBuffer() {
    if (m_data) aligned_free(m_data);
    m_data = nullptr;
}

void CFloatBuffer::setSize(long n) {
    float* fresh = nullptr;
    // The limit on n keeps the byte count from wrapping around.
    if (n >= 0 && static_cast<unsigned long>(n) <= std::numeric_limits<unsigned long>::max() / sizeof(float))
        fresh = static_cast<float*>(aligned_malloc(static_cast<unsigned long>(n) * sizeof(float), 16));
    if (fresh && n >= 1) std::memset(fresh, 0, static_cast<size_t>(n) * sizeof(float));
    float* old = m_data;
    m_data = fresh;
    m_size = static_cast<int>(n);
    if (old) aligned_free(old);
}

void CFloatBuffer::clear() {
    if (m_data && m_size > 0) std::memset(m_data, 0, static_cast<size_t>(m_size) * sizeof(float));
}

void CFloatBuffer::shiftLeft(int n) {
    if (n < 1 || !m_data || m_size == 0 || n >= m_size) return;
    // Source and target can overlap, hence memmove: 1 2 3 4 5 shifted by 2 becomes 3 4 5 4 5.
    std::memmove(m_data, m_data + n, static_cast<size_t>(m_size - n) * sizeof(float));
}

}  // namespace MEMORY
}  // namespace DSP
