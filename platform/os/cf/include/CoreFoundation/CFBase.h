// Core Foundation base: the polymorphic object type, allocators, ranges and reference counting.
// Every CF object is reference counted with an atomic count; CFRelease frees it at zero.
// Thread safety: retain/release may be called from any thread; mutating one object from two
// threads at once needs the caller's own locking, as on macOS.
#pragma once

#include <MacTypes.h>
#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef const void* CFTypeRef;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;
typedef long CFIndex;

typedef const struct CFAllocatorObject* CFAllocatorRef;
typedef const struct CFStringObject* CFStringRef;
typedef struct CFStringObject* CFMutableStringRef;
typedef const struct CFNullObject* CFNullRef;
typedef CFTypeRef CFPropertyListRef;

typedef enum {
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1
} CFComparisonResult;

typedef CFComparisonResult (*CFComparatorFunction)(const void* val1, const void* val2, void* context);

enum { kCFNotFound = -1 };

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;

static inline CFRange CFRangeMake(CFIndex loc, CFIndex len) {
    CFRange range;
    range.location = loc;
    range.length = len;
    return range;
}

// Allocators exist for signature compatibility; every object is allocated from the C++ heap.
// kCFAllocatorNull as a bytes deallocator means "do not free the bytes".
extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFAllocatorRef kCFAllocatorSystemDefault;
extern const CFAllocatorRef kCFAllocatorMalloc;
extern const CFAllocatorRef kCFAllocatorNull;

extern const CFNullRef kCFNull;
CFTypeID CFNullGetTypeID(void);

// Reference counting and polymorphic functions. CFRetain/CFRelease of NULL are refused (no-op).
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
CFHashCode CFHash(CFTypeRef cf);
CFStringRef CFCopyDescription(CFTypeRef cf);
CFStringRef CFCopyTypeIDDescription(CFTypeID typeID);
void CFShow(CFTypeRef obj);

#ifdef __cplusplus
}
#endif
