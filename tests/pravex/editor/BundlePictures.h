// Test helper: while it lives, the kit loads its pictures from the built Pravex1Demo bundle
// (through gBundleRef, on a reference of its own).
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>

#include "vstgui.h"

struct BundlePictures {
    BundlePictures()
    {
        const std::string bundle = std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle";
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const UInt8*>(bundle.c_str()), static_cast<CFIndex>(bundle.size()), true);
        ref = CFBundleCreate(nullptr, url);
        CFRelease(url);
        VSTGUI::gBundleRef = ref;
    }
    ~BundlePictures()
    {
        VSTGUI::gBundleRef = nullptr;
        if (ref)
            CFRelease(ref);
    }
    BundlePictures(const BundlePictures&) = delete;
    BundlePictures& operator=(const BundlePictures&) = delete;

    CFBundleRef ref = nullptr;
};
