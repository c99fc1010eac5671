// CFString's object: UTF-16 text, with a UTF-8 copy kept for immutable strings so that
// CFStringGetCStringPtr can answer.
#pragma once

#include "platform/os/cf/CFObject.h"

#include <CoreFoundation/CFString.h>

#include <string>

namespace cf {

class String final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeString;

    String(std::u16string text, bool isMutable);

    const std::u16string& text() const { return text_; }
    bool isMutable() const { return mutable_; }
    // Mutable strings only; callers check isMutable() first.
    void setText(std::u16string text) { text_ = std::move(text); }
    std::u16string& editText() { return text_; }

    // The UTF-8 form of an immutable string when it holds no lone surrogate, else null.
    const char* utf8Ptr() const { return hasUTF8_ ? utf8_.c_str() : nullptr; }
    // The same, whole: a string may hold U+0000, where the C form would end.
    const std::string* utf8Text() const { return hasUTF8_ ? &utf8_ : nullptr; }
    bool isASCII() const { return ascii_; }

    bool equals(const Object& other) const override;
    CFHashCode hash() const override;
    std::string describe() const override;

    static CFStringRef create(std::u16string text, bool isMutable);
    // Valid UTF-8 is taken as such; other bytes are read as ISO Latin-1, so this never fails.
    static CFStringRef createFromUTF8(const std::string& text, bool isMutable);

private:
    std::u16string text_;
    const bool mutable_;
    std::string utf8_;
    bool hasUTF8_ = false;
    bool ascii_ = false;
};

// UTF-8 text of a CFString; empty for null or another type.
std::string utf8(CFStringRef s);
std::u16string utf16(CFStringRef s);
inline const String* asString(CFTypeRef r) { return as<String>(r); }

// printf-style formatting with "%@" (a CF object's description); bounded to `limit` bytes.
std::string formatString(const std::string& format, va_list args, size_t limit);

}  // namespace cf
