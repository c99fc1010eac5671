#pragma once
// The read sources that feed libpng: a named entry of the global resource store, a file, and a
// resource description (which never opens here).

#include <png.h>

#include <cstdint>
#include <cstdio>

namespace Tenro {

// A resource given by number or by name.
struct CResourceDescription
{
    long id = 0;
    const char* name = nullptr;
};

// Bytes of one entry of the global resource store; the store must stay open while reading.
class PNGNewResourceStream
{
public:
    // True when the entry exists and is not empty.
    bool open(const char* name);
    // libpng read callback; a request past the end stops the decode with a read error.
    static void read(png_structp png, png_bytep out, png_size_t count);

    const unsigned char* data = nullptr;
    uint32_t position = 0;
    uint32_t size = 0;
};

class PNGFileStream
{
public:
    PNGFileStream() = default;
    ~PNGFileStream();
    PNGFileStream(const PNGFileStream&) = delete;
    PNGFileStream& operator=(const PNGFileStream&) = delete;

    bool open(const char* path);
    static void read(png_structp png, png_bytep out, png_size_t count);

    FILE* file = nullptr;
};

class PNGResourceStream
{
public:
    bool open(const CResourceDescription&) { return false; }
    static void read(png_structp png, png_bytep out, png_size_t count);

    const unsigned char* data = nullptr;
    uint32_t position = 0;
    uint32_t size = 0;
};

} // namespace Tenro
