/*
 * Reads and replaces files as a whole. Loading fills a private array and sets the caller's
 * variables only once the full length has been read; saving passes through writeWholeFile, which
 * replaces the target only at commit.
 */
#include "sulvex/framework/CFileFormat.h"

#include "sulvex/framework/ImplementerConstants.h"
#include "sulvex/framework/OSUtilities.h"

#include "platform/FileReplacement.h"

#include <cstdio>
#include <memory>
#include <new>

namespace Arbel {

// Constant-initialised: usable from any static initialiser.
CFileFormat gFileFormatNone;
CFileFormatCppHeader gFileFormatCppHeader;
CFileFormat* const kFileFormatNone = &gFileFormatNone;

bool writeWholeFile(const char* path, const void* header, unsigned long headerSize, const void* data,
                    unsigned long size) {
    if (!path) return false;
    platform::FileReplacement file(path);
    // The chain stops at the first failed write, so commit is not reached with incomplete
    // contents.
    return file.write(header, headerSize) && file.write(data, size) && file.commit();
}

void CFileFormat::loadFromFile(const char* path, char** data, long& size) {
    if (!path || !data) return;
    FILE* file = std::fopen(path, "rb");
    if (!file) return;
    const long length = fsize(file);
    if (length < 0 || static_cast<unsigned long>(length) > kMaxRawSize) {
        std::fclose(file);
        return;
    }
    // An empty file still gets one byte, so success gives a non-null array with size 0. With
    // nothrow a failed allocation becomes a null that the next line catches.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[length > 0 ? length : 1]);
    const bool ok = buffer && std::fread(buffer.get(), 1, length, file) == static_cast<size_t>(length);
    std::fclose(file);
    if (!ok) return;
    *data = buffer.release();
    size = length;
}

bool CFileFormat::saveToFile(const char* path, const char* data, long size) {
    // Null data is accepted only with size 0, which writes an empty file. A negative size must be
    // refused before the cast below would make it a huge length.
    if (size < 0 || (size > 0 && !data)) return false;
    return writeWholeFile(path, nullptr, 0, data, static_cast<unsigned long>(size));
}

const char* CFileFormat::getFileExt() { return ".none"; }

void CFileFormatCppHeader::loadFromFile(const char*, char**, long&) {}

bool CFileFormatCppHeader::saveToFile(const char*, const char*, long) { return false; }

const char* CFileFormatCppHeader::getFileExt() { return ".h"; }

}  // namespace Arbel
