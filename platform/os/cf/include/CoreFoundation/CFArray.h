// CFArray: ordered collections of pointer-sized values with optional retain/release callbacks.
#pragma once

#include <CoreFoundation/CFBase.h>

#ifdef __cplusplus
extern "C" {
#endif

// The hooks an array uses to manage its values. Retain returns a pointer, while release returns
// nothing; both also receive an allocator.
typedef const void* (*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void* value);
// Takes two values and answers nonzero when they count as equal.
typedef Boolean (*CFArrayEqualCallBack)(const void* value1, const void* value2);

// Groups the hooks passed when an array is created. With raw pointers nothing keeps the pointed-to
// objects alive, so the caller must do that for as long as the array's values are used.
typedef struct {
    CFIndex version;
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    CFArrayCopyDescriptionCallBack copyDescription;
    CFArrayEqualCallBack equal;
} CFArrayCallBacks;

// Retains and releases CF objects, compares them with CFEqual. NULL callbacks store raw pointers.
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

// The context argument is the caller's own pointer, passed to CFArrayApplyFunction.
typedef void (*CFArrayApplierFunction)(const void* value, void* context);

// Both names point to the same struct and differ in const, so a mutable array can be passed to the
// reading functions without a cast. A CFArrayRef therefore does not prove that the contents cannot
// change.
typedef const struct CFArrayObject* CFArrayRef;
typedef struct CFArrayObject* CFMutableArrayRef;

CFTypeID CFArrayGetTypeID(void);

// The caller owns the returned array and balances it with CFRelease. The values argument must
// point to at least numValues pointers.
CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks);
CFArrayRef CFArrayCreateCopy(CFAllocatorRef allocator, CFArrayRef theArray);
// capacity 0 means unbounded; a positive capacity caps the count (appends beyond it are ignored).
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity, const CFArrayCallBacks* callBacks);
CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity, CFArrayRef theArray);

CFIndex CFArrayGetCount(CFArrayRef theArray);
// NULL for an index out of range.
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);
// The buffer needs room for range.length pointers; the values written are not retained for the
// caller.
void CFArrayGetValues(CFArrayRef theArray, CFRange range, const void** values);
Boolean CFArrayContainsValue(CFArrayRef theArray, CFRange range, const void* value);
// Returns kCFNotFound (-1) when there is no match, so test the result before using it as an index.
CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef theArray, CFRange range, const void* value);
CFIndex CFArrayGetCountOfValue(CFArrayRef theArray, CFRange range, const void* value);
void CFArrayApplyFunction(CFArrayRef theArray, CFRange range, CFArrayApplierFunction applier, void* context);

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value);
void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value);
void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value);
void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx);
void CFArrayRemoveAllValues(CFMutableArrayRef theArray);
// The range selects elements of otherArray, not positions in theArray.
void CFArrayAppendArray(CFMutableArrayRef theArray, CFArrayRef otherArray, CFRange otherRange);
void CFArrayExchangeValuesAtIndices(CFMutableArrayRef theArray, CFIndex idx1, CFIndex idx2);
// The comparator returns a CFComparisonResult and gets context as its third argument.
void CFArraySortValues(CFMutableArrayRef theArray, CFRange range, CFComparatorFunction comparator, void* context);

#ifdef __cplusplus
}
#endif
