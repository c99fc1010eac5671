/*
 * Checks CFBundle and the dyld image functions against a small bundle built on disk and against
 * this process's own loaded images. The fixture creates the bundle anew for each of its tests and
 * removes it afterwards, with libmacos linked in as the executable. The bundle tests go from a
 * path to a bundle object, then to its info dictionary, resources and functions. The Dyld tests
 * need no fixture: they map addresses to image files, and image paths to bundle paths.
 */
#include <gtest/gtest.h>

#include <CoreFoundation/CoreFoundation.h>
#include <mach-o/dyld.h>

#include "platform/Images.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Null, a failed conversion and text too long for the buffer all come back as an empty string, so
// a comparison fails without a crash.
std::string utf8Of(CFStringRef s) {
    char buf[1024];
    return s && CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8) ? buf : "";
}

std::string pathOf(CFURLRef u) {
    UInt8 buf[1024];
    return u && CFURLGetFileSystemRepresentation(u, true, buf, sizeof buf) ? reinterpret_cast<char*>(buf) : "";
}

// The length is passed explicitly, so no terminator is needed. The caller owns the URL and must
// release it.
CFURLRef fileURL(const std::string& p, bool dir) {
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(p.data()),
                                                   static_cast<CFIndex>(p.size()), dir);
}

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// on return.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A bundle folder in a fresh temporary folder; its executable is a link to libmacos itself, so
// symbol lookup through the bundle can be checked against this process's own functions.
class BundleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // picked.
        char tmpl[] = "/tmp/h-cf-bundle-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        bundle_ = root_ + "/Probe.bundle";
        // mkdir makes one level at a time, so parents come before children; the empty entry is the
        // bundle folder itself.
        for (const char* d : {"", "/Contents", "/Contents/MacOS", "/Contents/Resources", "/Contents/Resources/English.lproj",
                              "/Contents/Resources/art"})
            mkdir((bundle_ + d).c_str(), 0755);
        writeFile(bundle_ + "/Contents/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleIdentifier</key><string>com.example.Probe</string>"
                  "<key>CFBundleName</key><string>Probe</string>"
                  "<key>CFBundleExecutable</key><string>Probe</string>"
                  "<key>CFBundleVersion</key><string>1.2.3</string>"
                  "<key>AudioComponents</key><array><dict><key>type</key><string>aufx</string></dict></array>"
                  "</dict></plist>\n");
        writeFile(bundle_ + "/Contents/Resources/bmp00128.png", "png");
        writeFile(bundle_ + "/Contents/Resources/art/knob.png", "png");
        writeFile(bundle_ + "/Contents/Resources/English.lproj/Localizable.strings",
                  "/* panel */\n\"hello\" = \"Hello \\\"there\\\"\";\n");
        const char* lib = platform_imagePathForAddress(reinterpret_cast<const void*>(&CFRetain));
        ASSERT_NE(lib, nullptr);
        // The plist names the executable "Probe" while the link is called Probe.so, so the lookup
        // has to find the file with that extension.
        ASSERT_EQ(symlink(lib, (bundle_ + "/Contents/MacOS/Probe.so").c_str()), 0);
    }
    void TearDown() override {
        // Remove what SetUp made, file by file (no shell).
        for (const char* f : {"/Contents/MacOS/Probe.so", "/Contents/Info.plist", "/Contents/Resources/bmp00128.png",
                              "/Contents/Resources/art/knob.png", "/Contents/Resources/English.lproj/Localizable.strings"})
            unlink((bundle_ + f).c_str());
        // rmdir removes only empty folders, so files go first and then folders from the deepest
        // up. Whatever SetUp gains must be listed here too, or the temporary folder stays behind.
        for (const char* d : {"/Contents/Resources/art", "/Contents/Resources/English.lproj", "/Contents/Resources",
                              "/Contents/MacOS", "/Contents", ""})
            rmdir((bundle_ + d).c_str());
        rmdir(root_.c_str());
    }
    std::string root_, bundle_;
};

TEST_F(BundleFixture, CreateIsUniquedPerPath) {
    CFURLRef url = fileURL(bundle_, true);
    // Another spelling of the same folder, with "/./" and a trailing slash, which must lead to the
    // same bundle object.
    CFURLRef other = fileURL(root_ + "/./Probe.bundle/", true);
    CFBundleRef a = CFBundleCreate(nullptr, url);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(CFGetRetainCount(a), 1);
    CFBundleRef b = CFBundleCreate(nullptr, other);
    EXPECT_EQ(a, b);
    // The second create returned the existing object with one more reference, so both a and b need
    // a release.
    EXPECT_EQ(CFGetRetainCount(a), 2);
    EXPECT_EQ(CFGetTypeID(a), CFBundleGetTypeID());
    // A lookup by identifier adds no reference, which is why two releases are enough to free the
    // bundle.
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.Probe")), a);
    CFRelease(b);
    CFRelease(a);  // freed: the next create makes a new bundle
    // The table of known bundles must not keep a bundle alive nor hand out one that was freed.
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.Probe")), nullptr);
    CFBundleRef c = CFBundleCreate(nullptr, url);
    EXPECT_EQ(CFGetRetainCount(c), 1);
    CFRelease(c);

    CFURLRef missing = fileURL(root_ + "/Nothing.bundle", true);
    EXPECT_EQ(CFBundleCreate(nullptr, missing), nullptr);
    CFRelease(missing);
    CFRelease(other);
    CFRelease(url);
}

TEST_F(BundleFixture, InfoDictionaryAndResources) {
    CFURLRef url = fileURL(bundle_, true);
    CFBundleRef b = CFBundleCreate(nullptr, url);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(utf8Of(CFBundleGetIdentifier(b)), "com.example.Probe");
    // A Get function: the value stays owned by the bundle and is not released here.
    CFTypeRef comps = CFBundleGetValueForInfoDictionaryKey(b, CFSTR("AudioComponents"));
    ASSERT_EQ(CFGetTypeID(comps), CFArrayGetTypeID());
    EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(comps)), 1);
    // Version 1.2.3 packs as 01 for the major number, 2 and 3 as one hex digit each, then 80 for a
    // final release and 00 for its build.
    EXPECT_EQ(CFBundleGetVersionNumber(b), 0x01238000u);

    CFURLRef res = CFBundleCopyResourcesDirectoryURL(b);
    EXPECT_EQ(pathOf(res), bundle_ + "/Contents/Resources");
    CFRelease(res);

    // Each row is a name, an optional type and an optional subfolder. The type may stand in the
    // name or carry its own dot, and language folders are searched without being named. The last
    // three rows must not lead out of Resources, even though Contents/Info.plist exists.
    struct Case {
        CFStringRef name, type, sub;
        const char* found;  // relative to Resources, nullptr: not found
    } cases[] = {
        {CFSTR("bmp00128"), CFSTR("png"), nullptr, "bmp00128.png"},
        {CFSTR("bmp00128.png"), nullptr, nullptr, "bmp00128.png"},
        {CFSTR("bmp00128"), CFSTR(".png"), nullptr, "bmp00128.png"},
        {CFSTR("knob"), CFSTR("png"), CFSTR("art"), "art/knob.png"},
        {CFSTR("Localizable"), CFSTR("strings"), nullptr, "English.lproj/Localizable.strings"},
        {CFSTR("bmp00129"), CFSTR("png"), nullptr, nullptr},
        {CFSTR("../Info"), CFSTR("plist"), nullptr, nullptr},
        {CFSTR("Info"), CFSTR("plist"), CFSTR(".."), nullptr},
        {CFSTR("/etc/passwd"), nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        CFURLRef u = CFBundleCopyResourceURL(b, c.name, c.type, c.sub);
        if (!c.found) {
            EXPECT_EQ(u, nullptr) << utf8Of(c.name);
            // Releases a URL that should not have been returned, so a failed expectation does not
            // leak as well.
            if (u) CFRelease(u);
            continue;
        }
        EXPECT_EQ(pathOf(u), bundle_ + "/Contents/Resources/" + c.found) << utf8Of(c.name);
        if (u) CFRelease(u);
    }

    CFStringRef hello = CFBundleCopyLocalizedString(b, CFSTR("hello"), nullptr, nullptr);
    // The escaped quotes of the strings file are undone and its leading comment is skipped.
    EXPECT_EQ(utf8Of(hello), "Hello \"there\"");
    CFStringRef missing = CFBundleCopyLocalizedString(b, CFSTR("absent"), nullptr, nullptr);
    // With no default value given, an absent key is returned as its own text.
    EXPECT_EQ(utf8Of(missing), "absent");
    CFRelease(hello);
    CFRelease(missing);

    EXPECT_EQ(CFBundleOpenBundleResourceMap(b), 1);
    // Closes with the same number that opening returned.
    CFBundleCloseBundleResourceMap(b, 1);
    CFRelease(b);
    CFRelease(url);
}

TEST_F(BundleFixture, FunctionPointerComesFromTheBundleExecutable) {
    CFURLRef url = fileURL(bundle_, true);
    CFBundleRef b = CFBundleCreate(nullptr, url);
    void* f = CFBundleGetFunctionPointerForName(b, CFSTR("CFRetain"));
    // The executable is a link to a library already loaded here, so the address found must be this
    // process's own CFRetain, not one from a second copy.
    EXPECT_EQ(f, reinterpret_cast<void*>(&CFRetain));
    // Nothing loaded the executable explicitly; looking up a function did.
    EXPECT_TRUE(CFBundleIsExecutableLoaded(b));
    EXPECT_EQ(CFBundleGetFunctionPointerForName(b, CFSTR("NoSuchSymbol")), nullptr);
    CFBundleUnloadExecutable(b);
    CFRelease(b);
    CFRelease(url);
}

TEST(Dyld, ImageOfAnAddressAndTheImageWalkAgree) {
    const char* lib = platform_imagePathForAddress(reinterpret_cast<const void*>(&CFRetain));
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(std::strstr(lib, "libmacos.so"), nullptr) << lib;
    EXPECT_EQ(lib[0], '/');
    const mach_header* header = platform_imageHeaderForAddress(reinterpret_cast<const void*>(&CFRetain));
    ASSERT_NE(header, nullptr);

    uint32_t n = _dyld_image_count();
    // The test program and libmacos are separate images, so there must be at least two.
    ASSERT_GT(n, 1u);
    bool found = false;
    for (uint32_t i = 0; i < n; ++i) {
        // The header found by address picks the entry in the walk; that entry's name must then
        // match the path found by address.
        if (_dyld_get_image_header(i) == header) {
            EXPECT_STREQ(_dyld_get_image_name(i), lib);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    // An index past the end gives null, so a walk that outruns the count does not read beyond the
    // list.
    EXPECT_EQ(_dyld_get_image_name(n + 5), nullptr);
    EXPECT_EQ(_dyld_get_image_header(n + 5), nullptr);

    // The test program is image 0 and holds this function.
    static int local = 0;
    // The variable is static so that it lies in the program's own data; a stack address belongs to
    // no image.
    EXPECT_STREQ(platform_imagePathForAddress(&local), _dyld_get_image_name(0));
    EXPECT_EQ(platform_imagePathForAddress(nullptr), nullptr);
}

TEST(Dyld, BundlePathIsThreeComponentsUp) {
    // Dropping Sulvex.so, MacOS and Contents from the first path leaves /b/Sulvex.bundle. The
    // result is empty unless there is a file name, the folders are Contents/MacOS and the
    // remainder ends in .bundle.
    struct Case {
        const char* image;
        const char* bundle;
    } cases[] = {
        {"/b/Sulvex.bundle/Contents/MacOS/Sulvex.so", "/b/Sulvex.bundle"},
        {"/b/Sulvex.bundle/Contents/MacOS/", ""},
        {"/b/Sulvex/Contents/MacOS/Sulvex.so", ""},
        {"/b/Sulvex.bundle/Contents/Other/Sulvex.so", ""},
        {"/usr/lib/libc.so.6", ""},
        {"Sulvex.so", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::bundlePathForImage(c.image), c.bundle) << c.image;
}

}  // namespace
