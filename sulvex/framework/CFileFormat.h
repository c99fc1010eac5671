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
    // Writes a file, replacing an existing one (through writeWholeFile). True when every byte was
    // written and the file replaced; otherwise false, and an old file is as it was. The base
    // format writes the bytes unchanged.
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

// Writes the header and then the data as the whole file at path: a new file beside it, flushed and
// renamed over it, so a failed or interrupted save leaves the old file whole (a symbolic link's
// target is replaced; a file the user may not write is refused). True when the file was replaced.
bool writeWholeFile(const char* path, const void* header, unsigned long headerSize, const void* data,
                    unsigned long size);

}  // namespace Arbel
