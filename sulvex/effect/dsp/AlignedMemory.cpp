/*
 * Hands out heap memory at a chosen alignment by asking malloc for more than needed and keeping
 * the block's own address just below the returned one, where aligned_free finds it. The float
 * buffers are zeroed blocks built on this pair, so they go back through freeBuffer, not plain
 * free.
 */
#include "sulvex/effect/dsp/AlignedMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace DSP {

void* aligned_malloc(unsigned long size, unsigned long alignment) {
    if (alignment <= 1) return std::malloc(size);
    if ((alignment & (alignment - 1)) != 0) return nullptr;
    const unsigned long reserve = sizeof(void*);
    const unsigned long maxSize = std::numeric_limits<unsigned long>::max();
    if (size > maxSize - alignment - reserve) return nullptr;
    void* block = std::malloc(size + alignment + reserve);
    if (!block) return nullptr;
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(block);
    // Rounding down takes off less than alignment, so the back-pointer fits below the result: base
    // 4104, reserve 8 and alignment 16 give 4128, with the back-pointer at 4120.
    const std::uintptr_t aligned = (base + reserve + alignment) & ~static_cast<std::uintptr_t>(alignment - 1);
    // The back-pointer may sit at an address that is not pointer-aligned (alignments 2 and 4).
    std::memcpy(reinterpret_cast<void*>(aligned - reserve), &block, sizeof(void*));
    return reinterpret_cast<void*>(aligned);
}

void aligned_free(void* p) {
    if (!p) return;
    void* block = nullptr;
    std::memcpy(&block, static_cast<char*>(p) - sizeof(void*), sizeof(void*));
    std::free(block);
}

namespace MEMORY {

float* getEmptyBufferFloat(long n) {
    if (n < 1) return nullptr;
    const unsigned long count = static_cast<unsigned long>(n);
    if (count > std::numeric_limits<unsigned long>::max() / sizeof(float)) return nullptr;
    void* p = aligned_malloc(count * sizeof(float), 16);
    if (!p) return nullptr;
    std::memset(p, 0, count * sizeof(float));
    return static_cast<float*>(p);
}

void getEmptyBufferFloat(float*& buffer, long n) {
    float* old = buffer;
    // When the allocation fails, buffer becomes null and the old samples are freed all the same.
    buffer = getEmptyBufferFloat(n);
    freeBuffer(old);
}

void freeBuffer(float* p) { aligned_free(p); }

}  // namespace MEMORY
}  // namespace DSP
