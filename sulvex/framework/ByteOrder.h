// Little-endian field access for the framework's binary formats, independent of the host's order
// and of alignment.
#pragma once

#include <cstdint>
#include <cstring>

namespace Arbel {

inline uint32_t readLE32(const void* p) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    // Each byte is widened to unsigned before the shift, since a top byte of 0x80 or more would
    // not fit a signed int. Bytes 01 02 00 00 give 0x0201, or 513.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline int32_t readLE32s(const void* p) { return static_cast<int32_t>(readLE32(p)); }
inline float readLEFloat(const void* p) {
    const uint32_t bits = readLE32(p);
    float f;
    // Copies the bit pattern; reading the integer through a float pointer would break the aliasing
    // rules.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline void writeLE32(void* p, uint32_t v) {
    unsigned char* b = static_cast<unsigned char*>(p);
    // The conversion keeps the low eight bits, so 513 is stored as 01 02 00 00.
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}
inline void writeLE32s(void* p, int32_t v) { writeLE32(p, static_cast<uint32_t>(v)); }
inline void writeLEFloat(void* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    writeLE32(p, bits);
}

}  // namespace Arbel
