// File formats that read a whole file into memory or write a block of bytes to a file, each with
// its own extension. The formats are stateless; one global object of each exists. Main thread.
#pragma once

namespace Arbel {

class CFileFormat {
public:
    constexpr CFileFormat() = default;
    virtual ~CFileFormat() = default;

    // On success sets data to a new array (the caller frees it with delete[]) and size to its
    // length. A file that cannot be opened or read, or is not of the format, leaves both unchanged,
    // so callers set them to null and 0 first. The base format reads the whole file.
    virtual void loadFromFile(const char* path, char** data, long& size);
    // Writes a file, replacing an existing one. True when every byte was written and the file
    // closed cleanly; otherwise false and no file is left behind. The base format writes the bytes
    // unchanged.
    virtual bool saveToFile(const char* path, const char* data, long size);
    // The extension with its dot.
    virtual const char* getFileExt();
};

// A format that reads and writes nothing.
class CFileFormatCppHeader : public CFileFormat {
public:
    constexpr CFileFormatCppHeader() = default;
    void loadFromFile(const char* path, char** data, long& size) override;
    // Writes no file and answers false.
    bool saveToFile(const char* path, const char* data, long size) override;
    const char* getFileExt() override;
};

extern CFileFormat gFileFormatNone;
extern CFileFormatCppHeader gFileFormatCppHeader;
extern CFileFormat* const kFileFormatNone;

// Writes the bytes to path and closes the file; removes the file unless all of it succeeded.
bool writeWholeFile(const char* path, const void* header, unsigned long headerSize, const void* data,
                    unsigned long size);

}  // namespace Arbel
