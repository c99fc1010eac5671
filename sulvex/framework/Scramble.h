// The keyless payload scramble shared by the preset container, the resource blob and the resource
// packer: 32-bit word reversal at every stride offset, and for resources an alternating byte mask.
// It hides nothing of value; it only keeps the payloads from being plain text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "sulvex/framework/ImplementerConstants.h"

namespace Arbel {
namespace Scramble {

static_assert(kScrambleStride >= 4, "reversed words must not overlap");

inline void reverseWord(uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// Number of word offsets k * stride: k below n / stride with at least 4 bytes left at the offset.
inline size_t wordCount(size_t n) {
    if (n < 4) return 0;
    size_t count = n / kScrambleStride;
    while (count > 0 && n - (count - 1) * kScrambleStride < 4) --count;
    return count;
}

// Writer side: offsets in ascending order.
inline void reverseWordsForward(uint8_t* data, size_t n) {
    const size_t count = wordCount(n);
    for (size_t k = 0; k < count; ++k) reverseWord(data + k * kScrambleStride);
}

// Reader side: the same offsets, from the last back to the first.
inline void reverseWordsBackward(uint8_t* data, size_t n) {
    for (size_t k = wordCount(n); k-- > 0;) reverseWord(data + k * kScrambleStride);
}

// Alternating exclusive-or mask: kResourceMask0 at even offsets, kResourceMask1 at odd ones.
inline void applyResourceMask(uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) data[i] ^= (i & 1) ? kResourceMask1 : kResourceMask0;
}

}  // namespace Scramble
}  // namespace Arbel
