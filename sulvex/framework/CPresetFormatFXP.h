// The .fxp preset file: a VST 2 program file holding one opaque chunk ("FPCh"), all header fields
// big-endian:
//   0 "CcnK" | 4 byte size (chunk size + 52) | 8 "FPCh" | 12 format version 1 | 16 plug-in ID 'QtLx'
//   20 plug-in version 0x00010001 | 24 parameter count 0 | 28 program name[28] | 56 chunk size n
//   60 the n chunk bytes
// Reading checks the chunk magic, the plug-in ID and the format magic; the other fields are ignored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sulvex/framework/CFileFormat.h"

namespace Arbel {

class CPresetFormatFXP : public CFileFormat {
public:
    static constexpr size_t kHeaderSize = 60;
    static constexpr size_t kProgramNameSize = 28;  // 27 characters and at least one NUL
    static constexpr uint32_t kChunkMagic = 0x43636E4B;   // 'CcnK'
    static constexpr uint32_t kFormatMagic = 0x46504368;  // 'FPCh'
    static constexpr uint32_t kPluginID = 0x51744C78;     // 'QtLx'
    static constexpr uint32_t kFormatVersion = 1;
    static constexpr uint32_t kPluginVersion = 0x00010001;

    constexpr CPresetFormatFXP() = default;

    // Hands out the chunk: 1 <= n <= the bytes after the header, and n <= 64 MiB.
    void loadFromFile(const char* path, char** data, long& size) override;
    // Writes the header, the program name taken from the path's file name (cut to 27 characters)
    // and the chunk. Refuses an empty chunk or one above 64 MiB, which no reader would accept.
    bool saveToFile(const char* path, const char* data, long size) override;
    const char* getFileExt() override;
};

extern CPresetFormatFXP gPresetFormatFXP;
extern CFileFormat* const kPresetFormatFXP;

}  // namespace Arbel
