// The plug-in's own bundle: found from the loaded image that holds this code.
#include <mach-o/dyld.h>

#include <cstring>

#include "platform/Images.h"
#include "sulvex/framework/editor/CTenrosaEditor.h"

namespace Tenro {
CFBundleRef gBundleRef = nullptr;
}

void InitMachOLibrary() {
    // Entry 0 of the dyld list is the main executable, so the search starts at 1 and needs at
    // least two images.
    const uint32_t count = _dyld_image_count();
    if (count < 2) return;
    const mach_header* own = platform_imageHeaderForAddress(reinterpret_cast<const void*>(&InitMachOLibrary));
    if (!own) return;
    const char* path = nullptr;
    for (uint32_t i = 1; i < count; ++i)
        if (_dyld_get_image_header(i) == own) {
            path = _dyld_get_image_name(i);
            break;
        }
    if (!path) return;
    // MacOS/<executable> → MacOS → Contents → the bundle.
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(path), static_cast<CFIndex>(std::strlen(path)), false);
    for (int i = 0; i < 3 && url; ++i) {
        // Each copy is a new reference, so the old URL is released before url moves up; a failed
        // copy leaves null and ends the loop.
        CFURLRef up = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
        CFRelease(url);
        url = up;
    }
    Tenro::gBundleRef = url ? CFBundleCreate(nullptr, url) : nullptr;
    if (url) CFRelease(url);
}

void ExitMachOLibrary() {
    // CFRelease must not be given null, which is what gBundleRef holds when the bundle was not
    // found.
    if (Tenro::gBundleRef) CFRelease(Tenro::gBundleRef);
}
