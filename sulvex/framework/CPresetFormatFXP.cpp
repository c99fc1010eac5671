/*
 * Converts between a preset chunk in memory and a one-chunk VST 2 program file. Both directions go
 * through a 60-byte header handled by the two big-endian helpers, so the result does not depend on
 * the machine's byte order. The object holds no state and is also published as a CFileFormat
 * pointer.
 */
#include "sulvex/framework/CPresetFormatFXP.h"

#include "sulvex/framework/ImplementerConstants.h"
#include "sulvex/framework/OSUtilities.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace Arbel {

// The constexpr constructor makes this constant-initialised, so other static initialisers can use
// it whatever order they run in.
CPresetFormatFXP gPresetFormatFXP;
CFileFormat* const kPresetFormatFXP = &gPresetFormatFXP;

namespace {

uint32_t readBE32(const unsigned char* b) {
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void writeBE32(unsigned char* b, uint32_t v) {
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}

// Closes the file when the reader returns.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace

// On failure data and size keep their old values, so a caller must preset them to tell. On success
// the caller owns the array and frees it with delete[].
void CPresetFormatFXP::loadFromFile(const char* path, char** data, long& size) {
    if (!path || !data) return;
    FilePtr file(std::fopen(path, "rb"));
    if (!file) return;

    unsigned char header[kHeaderSize];
    if (std::fread(header, 1, 24, file.get()) != 24) return;
    if (readBE32(header + 0) != kChunkMagic) return;
    if (readBE32(header + 16) != kPluginID) return;
    if (readBE32(header + 8) != kFormatMagic) return;
    if (std::fread(header + 24, 1, kHeaderSize - 24, file.get()) != kHeaderSize - 24) return;

    const uint32_t n = readBE32(header + 56);
    const long available = fsize(file.get());
    if (n < 1 || n > kMaxRawSize || available < 0 || n > static_cast<unsigned long>(available)) return;

    std::unique_ptr<char[]> chunk(new (std::nothrow) char[n]);
    if (!chunk) return;
    if (std::fread(chunk.get(), 1, n, file.get()) != n) return;
    *data = chunk.release();
    size = static_cast<long>(n);
}

bool CPresetFormatFXP::saveToFile(const char* path, const char* data, long size) {
    if (!path || !data || size < 1 || static_cast<unsigned long>(size) > kMaxRawSize) return false;
    const uint32_t n = static_cast<uint32_t>(size);

    unsigned char header[kHeaderSize] = {};
    writeBE32(header + 0, kChunkMagic);
    // Counts everything after the first 8 bytes: for n = 100 the file has 160 bytes and this field
    // holds 152.
    writeBE32(header + 4, n + 52);
    writeBE32(header + 8, kFormatMagic);
    writeBE32(header + 12, kFormatVersion);
    writeBE32(header + 16, kPluginID);
    writeBE32(header + 20, kPluginVersion);
    writeBE32(header + 24, 0);
    const char* name = getFileName(path);
    // The zeroed header supplies the NUL after at most 27 copied characters.
    std::memcpy(header + 28, name, strnlen(name, kProgramNameSize - 1));
    writeBE32(header + 56, n);
    return writeWholeFile(path, header, kHeaderSize, data, n);
}

const char* CPresetFormatFXP::getFileExt() { return ".fxp"; }

}  // namespace Arbel
