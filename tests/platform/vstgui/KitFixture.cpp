/*
 * Builds a throwaway bundle folder on disk, publishes it as gBundleRef and fills it with PNG files
 * that bitmaps are then loaded from by number. The object has to exist before a test creates its
 * bitmaps, and its destructor releases the bundle and deletes the folder.
 */
#include "KitFixture.h"

#include "tools/artkit/Png.h"
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace kittest {
inline namespace VSTGUI_FACE_NAMESPACE {

ResourceBundle::ResourceBundle() {
    char tmpl[] = "/tmp/vstguiXXXXXX";
    root = mkdtemp(tmpl);
    std::string contents = root + "/Kit.bundle/Contents";
    resources = contents + "/Resources";
    std::system(("mkdir -p '" + resources + "' '" + contents + "/MacOS'").c_str());
    // The temporary stream closes at the end of this statement, so the plist is complete on disk
    // before CFBundleCreate looks at the folder.
    std::ofstream(contents + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.Kit</string></dict></plist>\n";
    std::string bundle = root + "/Kit.bundle";
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(bundle.c_str()),
                                                           static_cast<CFIndex>(bundle.size()), true);
    gBundleRef = CFBundleCreate(nullptr, url);
    CFRelease(url);
}

ResourceBundle::~ResourceBundle() {
    if (gBundleRef) CFRelease(gBundleRef);
    gBundleRef = nullptr;
    std::system(("rm -rf '" + root + "'").c_str());
}

void ResourceBundle::writeBitmap(long id, int w, int h, const std::vector<uint8_t>& rgba) const {
    char name[32];
    // Padded to five digits: id 129 becomes /bmp00129.png.
    std::snprintf(name, sizeof name, "/bmp%05ld.png", id);
    ASSERT_TRUE(artkit::writePng(resources + name, w, h, rgba.data()));
}

void ResourceBundle::writeStrip(long id, int w, int h, int frames) const {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * frames * 4);
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &rgba[(static_cast<size_t>(f * h + y) * w + x) * 4];
                // Frame 7 gets grey 70. Frame 25 is the last that fits a byte, at 250; frame 26
                // would wrap to 4.
                p[0] = p[1] = p[2] = static_cast<uint8_t>(10 * f);
                p[3] = 255;
            }
    writeBitmap(id, w, h * frames, rgba);
}

}  // namespace VSTGUI_FACE_NAMESPACE
}  // namespace kittest
