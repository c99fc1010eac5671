// Aligned heap blocks and the zeroed, 16-byte aligned float buffers that buses, delays, the
// compressor and the spectrum take their sample memory from.
#pragma once

namespace DSP {

// Returns a block of size bytes whose address is a multiple of alignment. Alignment 0 or 1 means
// plain malloc; an alignment that is not a power of two, an allocation failure or a size that
// would overflow gives null. The address of the underlying allocation sits in the pointer-sized
// word just before the returned address.
void* aligned_malloc(unsigned long size, unsigned long alignment);
// Frees a block from aligned_malloc with an alignment above 1; null is ignored.
void aligned_free(void* p);

namespace MEMORY {

// A zeroed buffer of n floats aligned to 16 bytes; null when n < 1 or the allocation fails.
float* getEmptyBufferFloat(long n);
// Replaces buffer by a new zeroed buffer of n floats (null when n < 1), then frees the old one.
void getEmptyBufferFloat(float*& buffer, long n);
// Frees a buffer from getEmptyBufferFloat; null is ignored.
void freeBuffer(float* p);

}  // namespace MEMORY
}  // namespace DSP
