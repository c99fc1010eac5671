// Writes 8-bit RGBA pixels, rows top to bottom without padding, as a PNG file.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace artkit {

inline bool writePng(const std::string& path, int w, int h, const uint8_t* rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr) != 0;
}

}  // namespace artkit
