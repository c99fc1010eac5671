// CFError and CFDate.
#include "platform/os/cf/CFObject.h"
#include "platform/os/cf/CFStringObject.h"
#include "platform/Clock.h"

#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFError.h>

#include <cstdio>

namespace cf {

// Holds errors and dates as reference-counted objects and exposes them through the C functions
// below. A create function wraps a new object whose single reference goes to the caller; the
// getters cast the opaque reference back with cf::as and return null or zero when the type does
// not match. Error text is built on demand by describe(), which CFErrorCopyDescription turns into
// a string.
class Error final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeError;
    // Takes a reference on the domain and copies userInfo, so later changes to the caller's
    // dictionary do not show here. A null userInfo becomes an empty dictionary, which lets
    // describe() and the destructor use the field without a check.
    Error(CFStringRef domain, CFIndex code, CFDictionaryRef userInfo)
        : Object(kTypeID), domain_(static_cast<CFStringRef>(CFRetain(domain))), code_(code),
          userInfo_(userInfo ? CFDictionaryCreateCopy(nullptr, userInfo)
                             : CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                  &kCFTypeDictionaryValueCallBacks)) {}
    ~Error() override {
        CFRelease(domain_);
        CFRelease(userInfo_);
    }
    CFStringRef domain() const { return domain_; }
    CFIndex code() const { return code_; }
    CFDictionaryRef userInfo() const { return userInfo_; }
    std::string describe() const override {
        std::string text = "Error Domain=" + utf8(domain_) + " Code=" + std::to_string(code_);
        // The debug text wins over the plain description, and a value that is not a string is left
        // out. With code 7 and debug text "bad tag" the result is: Error Domain=NSCocoaErrorDomain
        // Code=7 "bad tag".
        CFTypeRef d = CFDictionaryGetValue(userInfo_, kCFErrorDebugDescriptionKey);
        if (!d) d = CFDictionaryGetValue(userInfo_, kCFErrorDescriptionKey);
        if (asString(d)) text += " \"" + utf8(static_cast<CFStringRef>(d)) + "\"";
        return text;
    }

private:
    CFStringRef domain_;
    CFIndex code_;
    CFDictionaryRef userInfo_;
};

class Date final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeDate;
    explicit Date(CFAbsoluteTime at) : Object(kTypeID), at_(at) {}
    CFAbsoluteTime at() const { return at_; }
    bool equals(const Object& other) const override { return static_cast<const Date&>(other).at_ == at_; }
    // Drops the fraction, so 5.2 and 5.9 share hash 5 and only equals() tells them apart.
    CFHashCode hash() const override { return static_cast<CFHashCode>(static_cast<int64_t>(at_)); }
    std::string describe() const override {
        char buf[64];
        std::snprintf(buf, sizeof buf, "<CFDate %.3f>", at_);
        return buf;
    }

private:
    const CFAbsoluteTime at_;
};

}  // namespace cf

extern "C" {

const CFErrorDomain kCFErrorDomainPOSIX = CFSTR("NSPOSIXErrorDomain");
const CFErrorDomain kCFErrorDomainOSStatus = CFSTR("NSOSStatusErrorDomain");
const CFErrorDomain kCFErrorDomainCocoa = CFSTR("NSCocoaErrorDomain");
const CFStringRef kCFErrorDescriptionKey = CFSTR("NSDescription");
const CFStringRef kCFErrorDebugDescriptionKey = CFSTR("NSDebugDescription");

CFTypeID CFErrorGetTypeID(void) { return cf::kTypeError; }

CFErrorRef CFErrorCreate(CFAllocatorRef, CFErrorDomain domain, CFIndex code, CFDictionaryRef userInfo) {
    // Must come before the constructor, which retains the domain unconditionally.
    if (!cf::asString(domain)) return nullptr;
    return static_cast<CFErrorRef>(const_cast<void*>(cf::ref(new cf::Error(domain, code, userInfo))));
}

CFErrorDomain CFErrorGetDomain(CFErrorRef err) {
    const cf::Error* e = cf::as<cf::Error>(err);
    return e ? e->domain() : nullptr;
}

CFIndex CFErrorGetCode(CFErrorRef err) {
    const cf::Error* e = cf::as<cf::Error>(err);
    return e ? e->code() : 0;
}

// Returns a reference the caller must release, unlike CFErrorGetDomain, whose result is borrowed
// from the error.
CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef err) {
    const cf::Error* e = cf::as<cf::Error>(err);
    return e ? static_cast<CFDictionaryRef>(CFRetain(e->userInfo())) : nullptr;
}

CFStringRef CFErrorCopyDescription(CFErrorRef err) {
    const cf::Error* e = cf::as<cf::Error>(err);
    return e ? cf::String::createFromUTF8(e->describe(), false) : nullptr;
}

// Seconds from the start of 1970 to the start of 2001: 11323 days of 86400 seconds.
const CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void) { return platform::clockAbsoluteTime(); }

CFTypeID CFDateGetTypeID(void) { return cf::kTypeDate; }

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) {
    return static_cast<CFDateRef>(cf::ref(new cf::Date(at)));
}

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate) {
    const cf::Date* d = cf::as<cf::Date>(theDate);
    return d ? d->at() : 0.0;
}

// Positive when theDate is the later one. A reference that is not a date counts as 0.0.
CFTimeInterval CFDateGetTimeIntervalSinceDate(CFDateRef theDate, CFDateRef otherDate) {
    return CFDateGetAbsoluteTime(theDate) - CFDateGetAbsoluteTime(otherDate);
}

}  // extern "C"
