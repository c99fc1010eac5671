/*
 * Supplies libpng with bytes from memory or from a file. A stream is opened first and then
 * registered with libpng as the I/O pointer, from which the static read callbacks recover it.
 * Failures go through png_error, which does not return, so the code after it can rely on the
 * checks.
 */
#include "sulvex/gui/toolkit/PNGStreams.h"

#include "sulvex/framework/ResourceStore.h"

#include <cstring>

namespace Tenro {

namespace {

template <typename Source>
void readMemory(png_structp png, png_bytep out, png_size_t count)
{
    Source* s = static_cast<Source*>(png_get_io_ptr(png));
    // The position test comes first because the unsigned subtraction would wrap. With size 100 and
    // position 90, a count of 10 passes and 11 fails.
    if (!s || !s->data || s->position > s->size || count > png_size_t(s->size - s->position))
        png_error(png, "read past the end of the image data");
    std::memcpy(out, s->data + s->position, count);
    s->position += static_cast<uint32_t>(count);
}

} // namespace

bool PNGNewResourceStream::open(const char* name)
{
    unsigned long length = 0;
    const char* bytes = name ? Arbel::Resource::GetResource(name, length) : nullptr;
    // size and position hold 32 bits, so a longer entry is refused rather than cut short.
    if (!bytes || length == 0 || length > 0xffffffffUL)
        return false;
    data = reinterpret_cast<const unsigned char*>(bytes);
    position = 0;
    size = static_cast<uint32_t>(length);
    return true;
}

void PNGNewResourceStream::read(png_structp png, png_bytep out, png_size_t count)
{
    readMemory<PNGNewResourceStream>(png, out, count);
}

PNGFileStream::~PNGFileStream()
{
    if (file)
        std::fclose(file);
}

bool PNGFileStream::open(const char* path)
{
    if (!path)
        return false;
    // Binary mode matters on Windows, where text mode would alter the image bytes.
    file = std::fopen(path, "rb");
    return file != nullptr;
}

void PNGFileStream::read(png_structp png, png_bytep out, png_size_t count)
{
    PNGFileStream* s = static_cast<PNGFileStream*>(png_get_io_ptr(png));
    // With an item size of 1, fread returns a byte count, so a short read shows up as a mismatch.
    if (!s || !s->file || std::fread(out, 1, count, s->file) != count)
        png_error(png, "read past the end of the image file");
}

void PNGResourceStream::read(png_structp png, png_bytep out, png_size_t count)
{
    readMemory<PNGResourceStream>(png, out, count);
}

} // namespace Tenro
