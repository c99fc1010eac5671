// CFURL's object: the URL text as given (relative to an optional base) and its resolved form.
#pragma once

#include "platform/os/cf/CFObject.h"

#include <CoreFoundation/CFURL.h>

#include <string>

namespace cf {

class URL final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeURL;

    // `text` must already be valid URL text; `absolute` is its resolved form.
    URL(std::string text, std::string absolute, CFURLRef base);
    ~URL() override;

    const std::string& text() const { return text_; }
    const std::string& absolute() const { return absolute_; }
    CFURLRef base() const { return base_; }
    CFStringRef string() const { return string_; }

    bool isFile() const;
    // The decoded POSIX path of a file URL, without a trailing slash (except "/"); empty when the
    // URL is not a file URL.
    std::string path() const;
    bool hasDirectoryPath() const;

    bool equals(const Object& other) const override;
    CFHashCode hash() const override;
    std::string describe() const override { return absolute_; }

private:
    std::string text_;
    std::string absolute_;
    CFURLRef base_;
    CFStringRef string_;
};

// Lexically normalised absolute POSIX path: relative paths are taken from the current folder,
// "." and empty components are dropped, ".." removes the previous component.
std::string normalisePath(const std::string& path);

// A new file URL for a POSIX path.
CFURLRef createFileURL(const std::string& path, bool isDirectory);
// The POSIX path of a file URL; empty for null or a non-file URL.
std::string filePath(CFURLRef url);

}  // namespace cf
