// Which loaded image holds an address, so that a bundle can find its own files.
#pragma once

#ifdef __cplusplus
#include <string>
#include <vector>
extern "C" {
#endif

struct mach_header;

// The absolute path of the image (program, library or bundle executable) that holds `address`,
// or NULL when no image does. The string is owned by the platform and lives for the process.
const char* platform_imagePathForAddress(const void* address);
// That image's header (as _dyld_get_image_header gives it), or NULL.
const struct mach_header* platform_imageHeaderForAddress(const void* address);

#ifdef __cplusplus
}

namespace platform {

// Absolute paths of the loaded images, the program first.
std::vector<std::string> loadedImagePaths();

// "/x/Name.bundle" for an image "/x/Name.bundle/Contents/MacOS/<file>"; empty otherwise.
std::string bundlePathForImage(const std::string& imagePath);

}  // namespace platform
#endif
