// Property-list creation from and to CFData, deep copies and validity checks.
#include "platform/os/cf/CFCollections.h"
#include "platform/os/cf/CFStringObject.h"
#include "platform/os/cf/PropertyListXML.h"

#include <CoreFoundation/CoreFoundation.h>

#include <vector>

namespace cf {

namespace {

// Converts property lists between object trees and XML data, and walks such trees to copy or
// validate them. The C functions check their arguments and hand parsing and writing to
// readXMLPlist and writeXMLPlist; a failure text comes back in a std::string and becomes a CFError
// or a plain string if the caller asked for one. deepCopy and isValid recurse through arrays and
// dictionaries, both starting at depth 1 and stopping beyond kMaxPlistDepth. Results and errors
// belong to the caller.
CFErrorRef makeError(CFIndex code, const std::string& why) {
    CFStringRef text = String::createFromUTF8(why, false);
    const void* keys[] = {kCFErrorDebugDescriptionKey};
    const void* values[] = {text};
    CFDictionaryRef info =
        CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFErrorRef e = CFErrorCreate(nullptr, kCFErrorDomainCocoa, code, info);
    // The dictionary holds its own reference to the text, and the error its own copy of the
    // dictionary, so both local references are dropped.
    CFRelease(info);
    CFRelease(text);
    return e;
}

// Returns false at the first unsuitable node. The depth limit also ends the recursion when a
// container holds itself.
bool isValid(CFTypeRef obj, int depth) {
    if (!obj || depth > kMaxPlistDepth) return false;
    CFTypeID t = CFGetTypeID(obj);
    if (t == CFStringGetTypeID() || t == CFNumberGetTypeID() || t == CFBooleanGetTypeID() || t == CFDataGetTypeID() ||
        t == CFDateGetTypeID())
        return true;
    if (t == CFArrayGetTypeID()) {
        CFArrayRef a = static_cast<CFArrayRef>(obj);
        CFIndex n = CFArrayGetCount(a);
        // Must precede the loop, because elements that are not CF objects cannot be passed to
        // CFGetTypeID. An empty array is accepted whatever its callbacks.
        if (n && !arrayHoldsObjects(a)) return false;
        for (CFIndex i = 0; i < n; ++i)
            if (!isValid(CFArrayGetValueAtIndex(a, i), depth + 1)) return false;
        return true;
    }
    if (t == CFDictionaryGetTypeID()) {
        CFDictionaryRef d = static_cast<CFDictionaryRef>(obj);
        CFIndex n = CFDictionaryGetCount(d);
        if (n && !dictionaryHoldsObjects(d)) return false;
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
        // Keys must be strings; values may be any valid node one level deeper.
        for (CFIndex i = 0; i < n; ++i)
            if (CFGetTypeID(keys[i]) != CFStringGetTypeID() || !isValid(values[i], depth + 1)) return false;
        return true;
    }
    return false;
}

// Returns a new reference, or null if any node is unsupported or too deep; a partial tree is not
// returned.
CFTypeRef deepCopy(CFTypeRef obj, CFOptionFlags mutability, int depth) {
    if (!obj || depth > kMaxPlistDepth) return nullptr;
    CFTypeID t = CFGetTypeID(obj);
    // The option is compared as a whole value, not as bits. Containers are mutable for anything
    // but kCFPropertyListImmutable, while strings and data are mutable only for the
    // containers-and-leaves option.
    bool leaves = mutability == kCFPropertyListMutableContainersAndLeaves;
    bool containers = mutability != kCFPropertyListImmutable;
    if (t == CFStringGetTypeID())
        return leaves ? CFStringCreateMutableCopy(nullptr, 0, static_cast<CFStringRef>(obj))
                      : CFStringCreateCopy(nullptr, static_cast<CFStringRef>(obj));
    if (t == CFDataGetTypeID())
        return leaves ? CFDataCreateMutableCopy(nullptr, 0, static_cast<CFDataRef>(obj))
                      : CFDataCreateCopy(nullptr, static_cast<CFDataRef>(obj));
    // These have no mutable form, so the copy shares the object and just adds a reference.
    if (t == CFNumberGetTypeID() || t == CFBooleanGetTypeID() || t == CFDateGetTypeID()) return CFRetain(obj);
    if (t == CFArrayGetTypeID()) {
        CFArrayRef a = static_cast<CFArrayRef>(obj);
        CFIndex n = CFArrayGetCount(a);
        if (n && !arrayHoldsObjects(a)) return nullptr;
        CFMutableArrayRef copy = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (CFIndex i = 0; i < n; ++i) {
            CFTypeRef child = deepCopy(CFArrayGetValueAtIndex(a, i), mutability, depth + 1);
            if (!child) {
                // Releasing the unfinished array also drops the children appended so far.
                CFRelease(copy);
                return nullptr;
            }
            CFArrayAppendValue(copy, child);
            // The array has retained the child, so the reference from deepCopy is given up.
            CFRelease(child);
        }
        if (containers) return copy;
        // Even an immutable result is filled through a mutable array first, then copied and the
        // working array released.
        CFArrayRef frozen = CFArrayCreateCopy(nullptr, copy);
        CFRelease(copy);
        return frozen;
    }
    if (t == CFDictionaryGetTypeID()) {
        CFDictionaryRef d = static_cast<CFDictionaryRef>(obj);
        CFIndex n = CFDictionaryGetCount(d);
        if (n && !dictionaryHoldsObjects(d)) return nullptr;
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
        CFMutableDictionaryRef copy =
            CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        for (CFIndex i = 0; i < n; ++i) {
            // Keys are copied as immutable strings even when leaves are to be mutable, since
            // changing a key in place would break lookup. A key of another type fails the whole
            // copy.
            CFTypeRef key = CFGetTypeID(keys[i]) == CFStringGetTypeID()
                                ? CFStringCreateCopy(nullptr, static_cast<CFStringRef>(keys[i]))
                                : nullptr;
            // A null key yields a null child, so the one check below covers both failures; only
            // the key can then still need releasing.
            CFTypeRef child = key ? deepCopy(values[i], mutability, depth + 1) : nullptr;
            if (!child) {
                if (key) CFRelease(key);
                CFRelease(copy);
                return nullptr;
            }
            CFDictionarySetValue(copy, key, child);
            CFRelease(key);
            CFRelease(child);
        }
        if (containers) return copy;
        CFDictionaryRef frozen = CFDictionaryCreateCopy(nullptr, copy);
        CFRelease(copy);
        return frozen;
    }
    return nullptr;
}

}  // namespace

}  // namespace cf

extern "C" {

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList, CFPropertyListFormat format,
                                   CFOptionFlags, CFErrorRef* error) {
    // Cleared first, so the caller does not read a stale error after success.
    if (error) *error = nullptr;
    if (format != kCFPropertyListXMLFormat_v1_0) {
        if (error) *error = cf::makeError(kCFPropertyListWriteStreamError, "only XML property lists can be written");
        return nullptr;
    }
    std::string xml, why;
    if (!cf::writeXMLPlist(propertyList, xml, why)) {
        if (error) *error = cf::makeError(kCFPropertyListWriteInvalidError, why);
        return nullptr;
    }
    // CFDataCreate copies the bytes, which is needed because xml is destroyed on return.
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(xml.data()), static_cast<CFIndex>(xml.size()));
}

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error) {
    if (error) *error = nullptr;
    std::string why;
    CFPropertyListRef plist = nullptr;
    // The type is checked before the byte pointer is taken; a mismatch is reported through the
    // same path as a parse failure.
    if (CFGetTypeID(data) != CFDataGetTypeID())
        why = "no data";
    else
        plist = cf::readXMLPlist(CFDataGetBytePtr(data), static_cast<size_t>(CFDataGetLength(data)), options, why);
    if (!plist) {
        if (error) *error = cf::makeError(kCFPropertyListReadCorruptError, why);
        return nullptr;
    }
    // Set only on success; on failure the caller's variable keeps its old value.
    if (format) *format = kCFPropertyListXMLFormat_v1_0;
    return plist;
}

// Failure shows only as null here, because no error pointer is passed on.
CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef allocator, CFPropertyListRef propertyList) {
    return CFPropertyListCreateData(allocator, propertyList, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
}

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags mutabilityOption,
                                                  CFStringRef* errorString) {
    if (errorString) *errorString = nullptr;
    std::string why;
    CFPropertyListRef plist = nullptr;
    if (CFGetTypeID(xmlData) != CFDataGetTypeID())
        why = "no data";
    else
        plist = cf::readXMLPlist(CFDataGetBytePtr(xmlData), static_cast<size_t>(CFDataGetLength(xmlData)),
                                 mutabilityOption, why);
    // The caller owns this string, which is created only on failure and only on request.
    if (!plist && errorString) *errorString = cf::String::createFromUTF8(why, false);
    return plist;
}

CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef propertyList, CFOptionFlags mutabilityOption) {
    return cf::deepCopy(propertyList, mutabilityOption, 1);
}

// Checks the tree alone, so it can accept the binary format although CFPropertyListCreateData
// writes only XML.
Boolean CFPropertyListIsValid(CFPropertyListRef plist, CFPropertyListFormat format) {
    if (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0) return false;
    return cf::isValid(plist, 1);
}

}  // extern "C"
