// Whole-file operations of the synthesizer shell.
#pragma once

#include <cstdint>

namespace OSTDIG {

class CFileUtil {
public:
    // True when the file can be opened for reading.
    static bool Exists(const char* path);
    // Size in bytes, -1 when the file cannot be opened.
    static int32_t GetSize(const char* path);
    // 0 copied (or skipped: the destination exists and overwrite is off), 1 the source cannot
    // be opened, 2 the destination cannot be written. An existing destination is replaced only
    // once the whole copy is on disk (platform::FileReplacement); a failed copy leaves it as it
    // was.
    static int32_t Copy(const char* destination, const char* source, bool overwrite);
    // 0 moved, 1 the source cannot be opened, 2 the destination cannot be created, 3 the
    // destination exists and overwrite is off, 4 copied but the source cannot be removed.
    static int32_t Move(const char* destination, const char* source, bool overwrite);
    // 0 removed, non-zero otherwise.
    static int32_t Delete(const char* path);
};

}  // namespace OSTDIG
