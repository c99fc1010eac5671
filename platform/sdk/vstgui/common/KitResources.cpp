/*
 * Turns a resource name and type into a file path by asking one bundle after another and accepting
 * only a regular file that exists. A lookup that fails at any stage yields an empty string, which
 * moves the search on. Font lookups reuse the same search before turning to a compiled-in folder.
 */
#include "KitResources.h"
#include "CBitmap.h"

#include "platform/Images.h"

#include <sys/stat.h>

BEGIN_NAMESPACE_VSTGUI

namespace kit {

namespace {

bool isFile(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string fromBundle(CFBundleRef bundle, const char* name, const char* type) {
    if (!bundle) return {};
    CFStringRef n = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    CFStringRef t = CFStringCreateWithCString(nullptr, type, kCFStringEncodingUTF8);
    // Either string is null if it could not be converted, and then no lookup is made.
    CFURLRef url = n && t ? CFBundleCopyResourceURL(bundle, n, t, nullptr) : nullptr;
    std::string path;
    if (url) {
        char buffer[4096];
        // Fails when the path does not fit the buffer, leaving the result empty.
        if (CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer), sizeof buffer))
            path = buffer;
        CFRelease(url);
    }
    // Create and Copy results belong to the caller, and CFRelease must not be given null.
    if (n) CFRelease(n);
    if (t) CFRelease(t);
    return path;
}

// The Resources folder of the bundle that holds this code, or empty.
const std::string& ownResources() {
    // Worked out once, on the first call. The function's own address identifies the image this
    // code was loaded from.
    static const std::string folder = [] {
        const char* image = platform_imagePathForAddress(reinterpret_cast<const void*>(&ownResources));
        std::string bundle = image ? platform::bundlePathForImage(image) : std::string();
        return bundle.empty() ? std::string() : bundle + "/Contents/Resources";
    }();
    return folder;
}

}  // namespace

std::string resourcePath(const char* name, const char* type) {
    std::string path = fromBundle(gBundleRef, name, type);
    if (isFile(path)) return path;
    if (!ownResources().empty()) {
        path = ownResources() + "/" + name + "." + type;
        if (isFile(path)) return path;
    }
    return {};
}

std::string fontPath(bool bold) {
    const char* name = bold ? "DejaVuSans-Bold" : "DejaVuSans";
    std::string path = resourcePath(name, "ttf");
#ifdef VSTGUI_FONT_DIR
    // This path is not checked for existence, so the caller must handle a font that fails to open.
    if (path.empty()) path = std::string(VSTGUI_FONT_DIR) + "/" + name + ".ttf";
#endif
    return path;
}

}  // namespace kit

END_NAMESPACE_VSTGUI
