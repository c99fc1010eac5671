// Values of the Sulvex framework that are this implementation's own choice. The resource packer
// in tools/respack includes this header, so writer and readers always agree.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Arbel {

// Stride in bytes of the 32-bit word reversal applied to preset-container and resource payloads.
constexpr uint32_t kScrambleStride = 16;
// The two alternating exclusive-or masks over resource payload bytes (even, odd offsets).
constexpr uint8_t kResourceMask0 = 0xA7;
constexpr uint8_t kResourceMask1 = 0x3C;

// Largest raw (decompressed) size any reader of chunks, containers or blobs accepts.
constexpr uint64_t kMaxRawSize = 64ull * 1024 * 1024;

// Listener slots per parameter property.
constexpr int kMaxPropertyListeners = 32;

// Text buffers of property value texts, units, formatter output and text parameters:
// at most 255 characters and the terminator.
constexpr size_t kPropertyTextSize = 256;

// Largest time-signature numerator taken from an Audio Unit host; larger ones are cut to it,
// negative ones become 0.
constexpr float kMaxTimeSigNumerator = 999.0f;

}  // namespace Arbel
