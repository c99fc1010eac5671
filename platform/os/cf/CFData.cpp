// CFData: byte buffers. Borrowed bytes (kCFAllocatorNull deallocator) are read in place.
#include "platform/os/cf/CFObject.h"

#include <CoreFoundation/CFData.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace cf {

// Holds its bytes in one of two ways: owned in bytes_, or borrowed from a caller's buffer through
// borrowed_. Readers go through bytes() and length(), which pick the right source, while the
// mutators work on storage(), which is the owned vector alone. The two agree because borrowed data
// is constructed immutable and mutableData() turns immutable objects away before an edit.
class Data final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeData;

    Data(const UInt8* bytes, size_t length, bool isMutable) : Object(kTypeID), mutable_(isMutable) {
        // Skipping the empty case keeps pointer arithmetic away from a null pointer, which
        // CFDataCreateMutable passes with length 0.
        if (length) bytes_.assign(bytes, bytes + length);
    }
    // Borrowed bytes: never copied, never freed.
    Data(const UInt8* bytes, size_t length) : Object(kTypeID), mutable_(false), borrowed_(bytes), borrowedLength_(length) {}

    bool isMutable() const { return mutable_; }
    // The choice rests on the pointer, so a null borrowed buffer (accepted only with length 0)
    // falls back to the empty vector.
    const UInt8* bytes() const { return borrowed_ ? borrowed_ : bytes_.data(); }
    size_t length() const { return borrowed_ ? borrowedLength_ : bytes_.size(); }
    std::vector<UInt8>& storage() { return bytes_; }

    bool equals(const Object& other) const override {
        const Data& o = static_cast<const Data&>(other);
        // The length test comes first so memcmp runs over equal sizes, and the zero check keeps it
        // from receiving null pointers for empty data.
        return length() == o.length() && (length() == 0 || std::memcmp(bytes(), o.bytes(), length()) == 0);
    }
    CFHashCode hash() const override {
        uint64_t h = 1469598103934665603ull;
        // Only the first 80 bytes are mixed in, which bounds the cost for large buffers. Two
        // 200-byte buffers that differ only at byte 150 therefore share a hash, and equals() has
        // to tell them apart.
        size_t n = std::min<size_t>(length(), 80);
        for (size_t i = 0; i < n; ++i) h = (h ^ bytes()[i]) * 1099511628211ull;
        return static_cast<CFHashCode>(h ^ length());
    }
    std::string describe() const override {
        // Prints hex in groups of four bytes, so 01 02 03 04 05 06 gives <01020304 0506>. Output
        // stops after 1024 bytes and " ..." marks the cut.
        static const char hex[] = "0123456789abcdef";
        std::string s = "<";
        size_t n = std::min<size_t>(length(), 1024);
        for (size_t i = 0; i < n; ++i) {
            if (i && i % 4 == 0) s += ' ';
            s += hex[bytes()[i] >> 4];
            s += hex[bytes()[i] & 15];
        }
        if (n < length()) s += " ...";
        return s + ">";
    }

private:
    const bool mutable_;
    std::vector<UInt8> bytes_;
    // Not owned: the caller's buffer has to stay valid and in place for as long as this object is
    // read.
    const UInt8* borrowed_ = nullptr;
    size_t borrowedLength_ = 0;
};

namespace {

Data* mutableData(CFMutableDataRef d) {
    Data* data = asMutable<Data>(d);
    return (data && data->isMutable()) ? data : nullptr;
}

// The part of range inside [0, size), or false when it starts outside.
bool clipRange(CFRange r, size_t size, size_t& start, size_t& count) {
    // A location equal to size is accepted with a count of 0, which lets a replace at the very end
    // act as an append.
    if (r.location < 0 || r.length < 0 || static_cast<size_t>(r.location) > size) return false;
    start = static_cast<size_t>(r.location);
    // Comparing with size - start avoids adding location and length, which could overflow. With
    // size 10, the range {8, 5} gives start 8 and count 2.
    count = std::min(static_cast<size_t>(r.length), size - start);
    return true;
}

}  // namespace

}  // namespace cf

using cf::Data;

extern "C" {

CFTypeID CFDataGetTypeID(void) { return cf::kTypeData; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
    // The sign is checked before the cast to size_t, where -1 would become a huge length. Null
    // bytes are fine when length is 0.
    if (length < 0 || (length > 0 && !bytes)) return nullptr;
    return static_cast<CFDataRef>(cf::ref(new Data(bytes, static_cast<size_t>(length), false)));
}

CFDataRef CFDataCreateWithBytesNoCopy(CFAllocatorRef, const UInt8* bytes, CFIndex length, CFAllocatorRef bytesDeallocator) {
    if (length < 0 || (length > 0 && !bytes)) return nullptr;
    // Only borrowed bytes are kept in place; bytes meant to be freed by an allocator are copied
    // (the caller's buffer stays the caller's), since this platform has one heap for objects.
    if (bytesDeallocator == kCFAllocatorNull)
        return static_cast<CFDataRef>(cf::ref(new Data(bytes, static_cast<size_t>(length))));
    return CFDataCreate(nullptr, bytes, length);
}

CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef theData) {
    const Data* d = cf::as<Data>(theData);
    if (!d) return nullptr;
    // The copy owns its bytes even when the source borrows them, so it does not depend on the
    // lifetime of the source's buffer.
    return static_cast<CFDataRef>(cf::ref(new Data(d->bytes(), d->length(), false)));
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex) {
    return static_cast<CFMutableDataRef>(const_cast<void*>(cf::ref(new Data(nullptr, 0, true))));
}

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex, CFDataRef theData) {
    const Data* d = cf::as<Data>(theData);
    if (!d) return nullptr;
    return static_cast<CFMutableDataRef>(const_cast<void*>(cf::ref(new Data(d->bytes(), d->length(), true))));
}

CFIndex CFDataGetLength(CFDataRef theData) {
    const Data* d = cf::as<Data>(theData);
    return d ? static_cast<CFIndex>(d->length()) : 0;
}

const UInt8* CFDataGetBytePtr(CFDataRef theData) {
    const Data* d = cf::as<Data>(theData);
    return d ? d->bytes() : nullptr;
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef theData) {
    Data* d = cf::mutableData(theData);
    return d ? d->storage().data() : nullptr;
}

void CFDataGetBytes(CFDataRef theData, CFRange range, UInt8* buffer) {
    const Data* d = cf::as<Data>(theData);
    size_t start, count;
    if (d && buffer && cf::clipRange(range, d->length(), start, count) && count)
        std::memcpy(buffer, d->bytes() + start, count);
}

void CFDataSetLength(CFMutableDataRef theData, CFIndex length) {
    Data* d = cf::mutableData(theData);
    // Growth is filled with zeros and may move the buffer, so pointers fetched earlier must be
    // fetched again.
    if (d && length >= 0) d->storage().resize(static_cast<size_t>(length), 0);
}

void CFDataIncreaseLength(CFMutableDataRef theData, CFIndex extraLength) {
    Data* d = cf::mutableData(theData);
    if (d && extraLength > 0) d->storage().resize(d->storage().size() + static_cast<size_t>(extraLength), 0);
}

void CFDataAppendBytes(CFMutableDataRef theData, const UInt8* bytes, CFIndex length) {
    Data* d = cf::mutableData(theData);
    if (d && bytes && length > 0) d->storage().insert(d->storage().end(), bytes, bytes + length);
}

// Covers insertion (empty range), deletion (newLength 0) and replacement by a different size.
// Replacing {2, 3} of "abcdefgh" with "XY" erases "cde" and gives "abXYfgh".
void CFDataReplaceBytes(CFMutableDataRef theData, CFRange range, const UInt8* newBytes, CFIndex newLength) {
    Data* d = cf::mutableData(theData);
    size_t start, count;
    if (!d || newLength < 0 || (newLength > 0 && !newBytes) || !cf::clipRange(range, d->length(), start, count)) return;
    std::vector<UInt8> add(newBytes, newBytes + newLength);  // newBytes may point into the data itself
    auto& v = d->storage();
    v.erase(v.begin() + start, v.begin() + start + count);
    v.insert(v.begin() + start, add.begin(), add.end());
}

void CFDataDeleteBytes(CFMutableDataRef theData, CFRange range) { CFDataReplaceBytes(theData, range, nullptr, 0); }

}  // extern "C"
