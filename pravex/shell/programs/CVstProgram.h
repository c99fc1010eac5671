// The program record of Pravex1Demo and the bank buffer that holds 512 of them, in the byte
// layout of the stored chunks: 32-bit little-endian words and IEEE single floats.
//
// The bank is shared between threads: single values are read and written with relaxed atomic
// accesses (LoadValue/StoreValue), which keep the record's plain float layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "chunks are handed out as the bank lies in memory: little-endian");

namespace OSTDIG {

constexpr int kNumParams = 243;
constexpr int kNumPrograms = 512;
constexpr int kNameFieldSize = 36;
constexpr int kMaxNameLength = 32;

constexpr int32_t FourCC(char a, char b, char c, char d)
{
    return int32_t((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
                   (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)));
}

constexpr int32_t kChunkMagic = FourCC('p', 'r', 'v', '1');
constexpr int32_t kChunkVersion = 2202;

struct CVstProgram {
    float fParams[kNumParams];
    char szName[kNameFieldSize];
};
static_assert(sizeof(CVstProgram) == 1008, "program record layout");

struct ChunkHeader {
    int32_t magic;
    int32_t version;
    int32_t count;
    int32_t paramsPerProgram;
    int32_t currentProgram;
};
static_assert(sizeof(ChunkHeader) == 20, "chunk header layout");

struct BankBuffer {
    ChunkHeader header;
    CVstProgram programs[kNumPrograms];
};
static_assert(sizeof(BankBuffer) == 516116, "bank chunk layout");
static_assert(offsetof(BankBuffer, programs) == 20, "bank chunk layout");

struct ProgramChunk {
    ChunkHeader header;
    CVstProgram program;
};
static_assert(sizeof(ProgramChunk) == 1028, "program chunk layout");

constexpr int32_t kBankChunkSize = int32_t(sizeof(BankBuffer));
constexpr int32_t kProgramChunkSize = int32_t(sizeof(ProgramChunk));

inline float LoadValue(const float& v)
{
    float out;
    __atomic_load(&v, &out, __ATOMIC_RELAXED);
    return out;
}

inline void StoreValue(float& v, float value) { __atomic_store(&v, &value, __ATOMIC_RELAXED); }

// Copies a whole record where the render thread may read or write single values of either side:
// each value goes through the relaxed accesses above. The name is never touched there.
inline void StoreProgram(CVstProgram& dest, const CVstProgram& src)
{
    if (&dest == &src)
        return;
    for (int i = 0; i < kNumParams; ++i)
        StoreValue(dest.fParams[i], LoadValue(src.fParams[i]));
    std::memcpy(dest.szName, src.szName, sizeof(dest.szName));
}

// 0..1, NaN as 0: the form in which values enter the engine.
inline float Clip01(float v)
{
    if (!(v >= 0.f))
        return 0.f;
    return v > 1.f ? 1.f : v;
}

// Copies at most maxChars characters of text and always terminates at text[maxChars] or before.
inline void CopyText(char* dest, const char* src, size_t maxChars)
{
    size_t n = 0;
    while (n < maxChars && src[n] != 0) {
        dest[n] = src[n];
        ++n;
    }
    dest[n] = 0;
}

// Little- and big-endian 32-bit words at any byte position.
inline uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t ReadBE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void WriteBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline float ReadLEFloat(const uint8_t* p)
{
    const uint32_t bits = ReadLE32(p);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Stores a record given as its 1,008 stored bytes (any alignment, not shared) into dest.
inline void StoreProgramBytes(CVstProgram& dest, const uint8_t* src)
{
    for (int i = 0; i < kNumParams; ++i)
        StoreValue(dest.fParams[i], ReadLEFloat(src + 4 * i));
    std::memcpy(dest.szName, src + offsetof(CVstProgram, szName), sizeof(dest.szName));
}

// The value with its four bytes reversed when swap is set.
inline uint32_t ByteSwapIf(uint32_t value, bool swap)
{
    return swap ? __builtin_bswap32(value) : value;
}

}  // namespace OSTDIG
