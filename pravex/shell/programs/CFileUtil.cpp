/*
 * Works on files through C streams; copies go through platform::replaceFile, and a move is a copy
 * followed by removing the source.
 */
#include "pravex/shell/programs/CFileUtil.h"

#include "platform/FileReplacement.h"

#include <cstdio>
#include <vector>

namespace OSTDIG {

bool CFileUtil::Exists(const char* path)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

int32_t CFileUtil::GetSize(const char* path)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return -1;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    std::fclose(f);
    // Sizes that do not fit 32 bits also give -1.
    return size >= 0 && size <= 0x7FFFFFFFL ? int32_t(size) : -1;
}

int32_t CFileUtil::Copy(const char* destination, const char* source, bool overwrite)
{
    FILE* in = source ? std::fopen(source, "rb") : nullptr;
    if (!in)
        return 1;
    // Tested after opening the source, so a missing source gives 1 even when the destination
    // exists.
    if (!overwrite && Exists(destination)) {
        std::fclose(in);
        return 0;
    }
    // The source is read completely and closed before the destination is replaced.
    std::vector<char> bytes;
    char block[65536];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof(block), in)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(in);
    if (!destination)
        return 2;
    return platform::replaceFile(destination, bytes.data(), bytes.size()) ? 0 : 2;
}

int32_t CFileUtil::Move(const char* destination, const char* source, bool overwrite)
{
    if (!overwrite && Exists(destination))
        return 3;
    // An existing destination was already refused above if needed, so the copy may overwrite.
    const int32_t copied = Copy(destination, source, true);
    if (copied != 0)
        return copied;
    return Delete(source) == 0 ? 0 : 4;
}

int32_t CFileUtil::Delete(const char* path) { return path ? std::remove(path) : -1; }

}  // namespace OSTDIG
