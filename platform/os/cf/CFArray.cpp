// CFArray: a vector of values, retained and released through the array's callbacks.
#include "platform/os/cf/CFCollections.h"
#include "platform/os/cf/CFObject.h"

#include <CoreFoundation/CFArray.h>

#include <algorithm>
#include <vector>

namespace {

// Implements CFArray as a vector of untyped pointers whose ownership is decided by the callbacks
// given at creation. The C functions check the reference, the indices and the ranges, then hand
// over to cf::Array, which retains values on the way in and releases them on the way out. Array
// itself checks no bounds, capacity or mutability, so a new entry point must do that first. Bad
// arguments give null, zero, kCFNotFound or no change, not an error. The four functions here adapt
// the general CF calls to the callback signatures.
const void* retainType(CFAllocatorRef, const void* value) { return CFRetain(value); }
void releaseType(CFAllocatorRef, const void* value) { CFRelease(value); }
CFStringRef describeType(const void* value) { return CFCopyDescription(value); }
Boolean equalType(const void* a, const void* b) { return CFEqual(a, b); }

}  // namespace

// The address of retainType also serves as a marker: an array whose retain callback is this
// function is known to hold CF objects.
extern "C" const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainType, releaseType, describeType, equalType};

namespace cf {

class Array final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeArray;

    Array(const CFArrayCallBacks* callBacks, bool isMutable, size_t capacity)
        : Object(kTypeID), mutable_(isMutable), capacity_(capacity) {
        // The struct is copied, so the caller's may go away afterwards. With null callbacks the
        // values are bare pointers, neither retained nor released, and equal only when identical.
        if (callBacks) callBacks_ = *callBacks;
    }
    ~Array() override {
        for (const void* v : values_) releaseValue(v);
    }

    bool isMutable() const { return mutable_; }
    // Looks at the retain callback alone. A caller's own copy of kCFTypeArrayCallBacks still
    // qualifies, but a custom retain function doesn't, even if it ends up calling CFRetain.
    bool holdsObjects() const { return callBacks_.retain == retainType; }
    const CFArrayCallBacks& callBacks() const { return callBacks_; }
    const std::vector<const void*>& values() const { return values_; }

    // Capacity 0 means no limit. insert() doesn't test this, so its callers must.
    bool full() const { return capacity_ > 0 && values_.size() >= capacity_; }
    void insert(size_t idx, const void* v) { values_.insert(values_.begin() + idx, retainValue(v)); }
    // The new value is retained before the old one is released. If a slot is set to the object it
    // already holds, and the array has the last reference, the count goes 1, 2, 1; the other order
    // would free the object first.
    void set(size_t idx, const void* v) {
        const void* old = values_[idx];
        values_[idx] = retainValue(v);
        releaseValue(old);
    }
    void remove(size_t idx) {
        const void* old = values_[idx];
        // The slot is gone before the release runs, so a release callback that looks at the array
        // doesn't find the dying value.
        values_.erase(values_.begin() + idx);
        releaseValue(old);
    }
    void clear() {
        std::vector<const void*> old;
        // The values move to a local vector first, so a release callback that reaches back into
        // this array finds it empty and can't disturb the loop.
        old.swap(values_);
        for (const void* v : old) releaseValue(v);
    }
    void swap(size_t a, size_t b) { std::swap(values_[a], values_[b]); }
    std::vector<const void*>& raw() { return values_; }

    // Identity is tested first, which also covers arrays without an equal callback.
    bool valueEquals(const void* a, const void* b) const {
        if (a == b) return true;
        return callBacks_.equal && callBacks_.equal(a, b);
    }

    bool equals(const Object& other) const override {
        // The unchecked cast relies on CFEqual, which compares type IDs before it calls equals().
        const Array& o = static_cast<const Array&>(other);
        if (o.values_.size() != values_.size()) return false;
        // This array's equal callback decides; the other array's callbacks aren't consulted.
        for (size_t i = 0; i < values_.size(); ++i)
            if (!valueEquals(values_[i], o.values_[i])) return false;
        return true;
    }
    // Equal arrays must hash alike, and equal arrays have the same length. Arrays of the same
    // length collide, so equals() has to settle those.
    CFHashCode hash() const override { return values_.size(); }
    std::string describe() const override {
        std::string s = "(";
        for (size_t i = 0; i < values_.size(); ++i) {
            s += i ? ", " : "";
            // Only values known to be CF objects are described. Anything else may be a plain
            // pointer or integer that can't be followed.
            s += callBacks_.retain == retainType ? cf::describe(values_[i]) : "<value>";
        }
        return s + ")";
    }

private:
    const void* retainValue(const void* v) const { return callBacks_.retain ? callBacks_.retain(nullptr, v) : v; }
    void releaseValue(const void* v) const {
        if (callBacks_.release) callBacks_.release(nullptr, v);
    }

    const bool mutable_;
    const size_t capacity_;
    CFArrayCallBacks callBacks_ = {0, nullptr, nullptr, nullptr, nullptr};
    std::vector<const void*> values_;
};

namespace {

// The gate for every mutating function: arrays from CFArrayCreate and CFArrayCreateCopy come back
// as null here, so changing them silently does nothing.
Array* mutableArray(CFMutableArrayRef a) {
    Array* arr = asMutable<Array>(a);
    return (arr && arr->isMutable()) ? arr : nullptr;
}

bool inRange(CFRange r, size_t size) {
    // The length is compared with what remains after location, so a huge length can't overflow a
    // sum. With size 5, {3, 2} passes as 2 <= 2 and {3, 3} fails; {5, 0} is a valid empty range.
    return r.location >= 0 && r.length >= 0 && static_cast<size_t>(r.location) <= size &&
           static_cast<size_t>(r.length) <= size - static_cast<size_t>(r.location);
}

CFMutableArrayRef toRef(Array* a) { return static_cast<CFMutableArrayRef>(const_cast<void*>(ref(a))); }

}  // namespace

bool arrayHoldsObjects(CFArrayRef array) {
    const Array* a = as<Array>(array);
    return a && a->holdsObjects();
}

}  // namespace cf

using cf::Array;

extern "C" {

CFTypeID CFArrayGetTypeID(void) { return cf::kTypeArray; }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks) {
    // A null values pointer is accepted only for an empty array.
    if (numValues < 0 || (numValues > 0 && !values)) return nullptr;
    Array* a = new Array(callBacks, false, 0);
    for (CFIndex i = 0; i < numValues; ++i) a->insert(a->values().size(), values[i]);
    return cf::toRef(a);
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef theArray) {
    const Array* src = cf::as<Array>(theArray);
    if (!src) return nullptr;
    // The copy takes over the source's callbacks, so it holds its own references to the same
    // values; the values themselves aren't duplicated.
    Array* a = new Array(&src->callBacks(), false, 0);
    for (const void* v : src->values()) a->insert(a->values().size(), v);
    return cf::toRef(a);
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity, const CFArrayCallBacks* callBacks) {
    if (capacity < 0) return nullptr;
    return cf::toRef(new Array(callBacks, true, static_cast<size_t>(capacity)));
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFArrayRef theArray) {
    const Array* src = cf::as<Array>(theArray);
    if (!src || capacity < 0) return nullptr;
    // A limit smaller than the source is refused instead of truncating: capacity 2 for three
    // values gives null, while capacity 0 means unlimited and passes.
    if (capacity > 0 && static_cast<size_t>(capacity) < src->values().size()) return nullptr;
    Array* a = new Array(&src->callBacks(), true, static_cast<size_t>(capacity));
    for (const void* v : src->values()) a->insert(a->values().size(), v);
    return cf::toRef(a);
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
    const Array* a = cf::as<Array>(theArray);
    return a ? static_cast<CFIndex>(a->values().size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
    const Array* a = cf::as<Array>(theArray);
    if (!a || idx < 0 || static_cast<size_t>(idx) >= a->values().size()) return nullptr;
    // Returns the value without retaining it. A null result can mean a bad index or a stored null.
    return a->values()[static_cast<size_t>(idx)];
}

void CFArrayGetValues(CFArrayRef theArray, CFRange range, const void** values) {
    const Array* a = cf::as<Array>(theArray);
    if (!a || !values || !cf::inRange(range, a->values().size())) return;
    // The caller's buffer needs room for range.length pointers. They are copied without being
    // retained.
    std::copy_n(a->values().begin() + range.location, range.length, values);
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef theArray, CFRange range, const void* value) {
    const Array* a = cf::as<Array>(theArray);
    if (!a || !cf::inRange(range, a->values().size())) return kCFNotFound;
    for (CFIndex i = range.location; i < range.location + range.length; ++i)
        if (a->valueEquals(a->values()[i], value)) return i;
    return kCFNotFound;
}

Boolean CFArrayContainsValue(CFArrayRef theArray, CFRange range, const void* value) {
    return CFArrayGetFirstIndexOfValue(theArray, range, value) != kCFNotFound;
}

CFIndex CFArrayGetCountOfValue(CFArrayRef theArray, CFRange range, const void* value) {
    const Array* a = cf::as<Array>(theArray);
    if (!a || !cf::inRange(range, a->values().size())) return 0;
    CFIndex n = 0;
    for (CFIndex i = range.location; i < range.location + range.length; ++i)
        if (a->valueEquals(a->values()[i], value)) ++n;
    return n;
}

void CFArrayApplyFunction(CFArrayRef theArray, CFRange range, CFArrayApplierFunction applier, void* context) {
    const Array* a = cf::as<Array>(theArray);
    if (!a || !applier || !cf::inRange(range, a->values().size())) return;
    // Works on a copy of the range, because an applier that adds or removes values could otherwise
    // invalidate the iterators.
    std::vector<const void*> snapshot(a->values().begin() + range.location,
                                      a->values().begin() + range.location + range.length);
    for (const void* v : snapshot) applier(v, context);
}

void CFArrayAppendValue(CFMutableArrayRef theArray, const void* value) {
    Array* a = cf::mutableArray(theArray);
    if (a && !a->full()) a->insert(a->values().size(), value);
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value) {
    Array* a = cf::mutableArray(theArray);
    if (a && !a->full() && idx >= 0 && static_cast<size_t>(idx) <= a->values().size())
        a->insert(static_cast<size_t>(idx), value);
}

void CFArraySetValueAtIndex(CFMutableArrayRef theArray, CFIndex idx, const void* value) {
    Array* a = cf::mutableArray(theArray);
    if (!a || idx < 0) return;
    // An index equal to the count appends. With three values, index 2 replaces, 3 appends and 4 is
    // ignored. Replacing also works in a full array, as the count stays the same.
    if (static_cast<size_t>(idx) < a->values().size())
        a->set(static_cast<size_t>(idx), value);
    else if (static_cast<size_t>(idx) == a->values().size() && !a->full())
        a->insert(static_cast<size_t>(idx), value);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef theArray, CFIndex idx) {
    Array* a = cf::mutableArray(theArray);
    if (a && idx >= 0 && static_cast<size_t>(idx) < a->values().size()) a->remove(static_cast<size_t>(idx));
}

void CFArrayRemoveAllValues(CFMutableArrayRef theArray) {
    Array* a = cf::mutableArray(theArray);
    if (a) a->clear();
}

void CFArrayAppendArray(CFMutableArrayRef theArray, CFArrayRef otherArray, CFRange otherRange) {
    Array* a = cf::mutableArray(theArray);
    const Array* o = cf::as<Array>(otherArray);
    if (!a || !o || !cf::inRange(otherRange, o->values().size())) return;
    // Copied first because both arguments may be the same array, and inserting while iterating
    // over it would invalidate the iterators. Appending [a, b] to itself gives [a, b, a, b].
    std::vector<const void*> add(o->values().begin() + otherRange.location,
                                 o->values().begin() + otherRange.location + otherRange.length);
    for (const void* v : add) {
        // A limited array takes as many as fit: with capacity 4 and three values held, only the
        // first of two is added.
        if (a->full()) break;
        a->insert(a->values().size(), v);
    }
}

void CFArrayExchangeValuesAtIndices(CFMutableArrayRef theArray, CFIndex idx1, CFIndex idx2) {
    Array* a = cf::mutableArray(theArray);
    size_t n = a ? a->values().size() : 0;
    if (a && idx1 >= 0 && idx2 >= 0 && static_cast<size_t>(idx1) < n && static_cast<size_t>(idx2) < n)
        a->swap(static_cast<size_t>(idx1), static_cast<size_t>(idx2));
}

void CFArraySortValues(CFMutableArrayRef theArray, CFRange range, CFComparatorFunction comparator, void* context) {
    Array* a = cf::mutableArray(theArray);
    if (!a || !comparator || !cf::inRange(range, a->values().size())) return;
    auto& v = a->raw();
    // Pointers only change places, so no references are taken or dropped. The sort is stable,
    // keeping values that compare equal in their earlier order. The comparator must give a
    // consistent ordering and must not change the array.
    std::stable_sort(v.begin() + range.location, v.begin() + range.location + range.length,
                     [&](const void* x, const void* y) { return comparator(x, y, context) == kCFCompareLessThan; });
}

}  // extern "C"
