// CFDictionary: entries kept in insertion order with a hash index over the keys.
#include "platform/os/cf/CFCollections.h"
#include "platform/os/cf/CFObject.h"
#include "platform/os/cf/CFStringObject.h"

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace {

// These adapters give the CF functions the callback signatures. The address of retainType also
// serves as a marker: holdsObjects() compares against it to recognise object collections.
const void* retainType(CFAllocatorRef, const void* value) { return CFRetain(value); }
void releaseType(CFAllocatorRef, const void* value) { CFRelease(value); }
CFStringRef describeType(const void* value) { return CFCopyDescription(value); }
Boolean equalType(const void* a, const void* b) { return CFEqual(a, b); }
CFHashCode hashType(const void* value) { return CFHash(value); }
// Stores an immutable copy of a string key (other objects are retained).
const void* copyKey(CFAllocatorRef, const void* value) {
    // With a copy, a mutable string the caller edits later cannot drift away from the hash stored
    // for its entry.
    if (CFGetTypeID(value) == CFStringGetTypeID()) return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value));
    return CFRetain(value);
}

}  // namespace

extern "C" {
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, retainType, releaseType, describeType, equalType, hashType};
// releaseType also suits copied keys, since CFStringCreateCopy hands back a reference the
// dictionary owns, just as CFRetain does.
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {0, copyKey, releaseType, describeType, equalType, hashType};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainType, releaseType, describeType, equalType};
}

namespace cf {

// Entries live in a vector that preserves insertion order, and index_ maps each key's hash to slot
// numbers in that vector. Removal marks a slot dead instead of erasing it, so the other slot
// numbers stay correct until compact() rebuilds both structures. A slot number from find() is
// therefore good only until the next remove() or clear().
class Dictionary final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeDictionary;

    Dictionary(const CFDictionaryKeyCallBacks* keys, const CFDictionaryValueCallBacks* values, bool isMutable)
        : Object(kTypeID), mutable_(isMutable) {
        // The callback structs are copied, so the caller's need not outlive the constructor. A
        // null argument leaves each callback null: pointers are then stored without retaining and
        // matched by address.
        if (keys) keyCB_ = *keys;
        if (values) valueCB_ = *values;
    }
    ~Dictionary() override { clear(); }

    bool isMutable() const { return mutable_; }
    bool holdsObjects() const {
        // Judged from the callbacks alone, not the contents, so an empty dictionary created with
        // null callbacks reports false.
        return (keyCB_.retain == retainType || keyCB_.retain == copyKey) && valueCB_.retain == retainType;
    }
    const CFDictionaryKeyCallBacks& keyCallBacks() const { return keyCB_; }
    const CFDictionaryValueCallBacks& valueCallBacks() const { return valueCB_; }
    size_t count() const { return count_; }

    // Index of the live entry for key, or -1.
    long find(const void* key) const {
        // Only entries with the same hash are compared, so the equal and hash callbacks have to
        // agree: keys that compare equal must hash alike.
        auto range = index_.equal_range(hashKey(key));
        for (auto it = range.first; it != range.second; ++it) {
            const Entry& e = entries_[it->second];
            // Identity is tried first, which settles the match without a callback and is the only
            // test when no equal callback was given.
            if (e.key == key || (keyCB_.equal && keyCB_.equal(e.key, key))) return static_cast<long>(it->second);
        }
        return -1;
    }
    const void* valueAt(long i) const { return entries_[static_cast<size_t>(i)].value; }

    // Does not look for an existing key. Callers run find() first or, like copyOf, supply keys
    // already known to be distinct; a second add of the same key would leave two live entries.
    void add(const void* key, const void* value) {
        // The hash is kept in the entry so remove() and compact() can work on the index without
        // calling the hash callback again.
        Entry e{retainKey(key), retainValue(value), hashKey(key), true};
        entries_.push_back(e);
        index_.emplace(e.hash, entries_.size() - 1);
        ++count_;
    }
    void replace(long i, const void* value) {
        Entry& e = entries_[static_cast<size_t>(i)];
        const void* old = e.value;
        // The new value is retained and stored before the old one is released, so setting the same
        // object again cannot drop its last reference in between. The stored key is left as it
        // was.
        e.value = retainValue(value);
        releaseValue(old);
    }
    void remove(long i) {
        Entry& e = entries_[static_cast<size_t>(i)];
        auto range = index_.equal_range(e.hash);
        for (auto it = range.first; it != range.second; ++it) {
            // Several keys may share a hash, so the slot number decides which index entry goes.
            if (it->second == static_cast<size_t>(i)) {
                index_.erase(it);
                break;
            }
        }
        // Key and value are saved first because the slot is about to be blanked, and compact() may
        // replace the vector that e refers to.
        const void* k = e.key;
        const void* v = e.value;
        e = Entry{nullptr, nullptr, 0, false};
        --count_;
        // Dead slots are reclaimed once they outnumber the live ones in a vector of more than 16.
        // With 20 slots, the removal that brings the count to 9 triggers it; smaller vectors keep
        // their dead slots.
        if (entries_.size() > 16 && count_ < entries_.size() / 2) compact();
        // Releasing comes last, when entries_, index_ and count_ agree again, because a release
        // callback may run code that reaches this dictionary.
        releaseKey(k);
        releaseValue(v);
    }
    void clear() {
        std::vector<Entry> old;
        // The entries are moved out and the state reset before any release, so a callback that
        // looks at the dictionary finds it empty and consistent.
        old.swap(entries_);
        index_.clear();
        count_ = 0;
        for (const Entry& e : old) {
            if (!e.live) continue;
            releaseKey(e.key);
            releaseValue(e.value);
        }
    }

    template <class F>
    void forEach(F f) const {
        // Walks entries_ directly in insertion order, so f must not change the dictionary: an add
        // or a compaction could move the storage under the loop.
        for (const Entry& e : entries_)
            if (e.live) f(e.key, e.value);
    }

    bool equals(const Object& other) const override {
        const Dictionary& o = static_cast<const Dictionary&>(other);
        // With equal counts, finding each of this side's keys in the other is enough, and
        // insertion order plays no part. Keys are looked up with the other dictionary's callbacks,
        // values compared with this one's.
        if (o.count_ != count_) return false;
        for (const Entry& e : entries_) {
            if (!e.live) continue;
            long j = o.find(e.key);
            if (j < 0) return false;
            const void* ov = o.valueAt(j);
            if (ov != e.value && !(valueCB_.equal && valueCB_.equal(e.value, ov))) return false;
        }
        return true;
    }
    // Equal dictionaries have equal counts, so this satisfies the hash rule whatever the order of
    // entries. Dictionaries of the same size collide and are left to equals().
    CFHashCode hash() const override { return count_; }
    std::string describe() const override {
        std::string s = "{";
        bool objects = holdsObjects();
        forEach([&](const void* k, const void* v) {
            // Without object callbacks the pointers may be arbitrary values, so they are not
            // dereferenced and a placeholder is printed.
            s += objects ? cf::describe(k) + " = " + cf::describe(v) + "; " : std::string("<entry>; ");
        });
        return s + "}";
    }

private:
    struct Entry {
        const void* key;
        const void* value;
        CFHashCode hash;
        bool live;
    };

    CFHashCode hashKey(const void* k) const {
        return keyCB_.hash ? keyCB_.hash(k) : static_cast<CFHashCode>(std::hash<const void*>()(k));
    }
    const void* retainKey(const void* k) const { return keyCB_.retain ? keyCB_.retain(nullptr, k) : k; }
    void releaseKey(const void* k) const {
        if (keyCB_.release) keyCB_.release(nullptr, k);
    }
    const void* retainValue(const void* v) const { return valueCB_.retain ? valueCB_.retain(nullptr, v) : v; }
    void releaseValue(const void* v) const {
        if (valueCB_.release) valueCB_.release(nullptr, v);
    }
    // Moves the live entries over in order without running retain or release, since the references
    // simply change slots. All slot numbers may change, so the index is rebuilt from the stored
    // hashes.
    void compact() {
        std::vector<Entry> live;
        live.reserve(count_);
        for (const Entry& e : entries_)
            if (e.live) live.push_back(e);
        entries_.swap(live);
        index_.clear();
        for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].hash, i);
    }

    const bool mutable_;
    CFDictionaryKeyCallBacks keyCB_ = {0, nullptr, nullptr, nullptr, nullptr, nullptr};
    CFDictionaryValueCallBacks valueCB_ = {0, nullptr, nullptr, nullptr, nullptr};
    std::vector<Entry> entries_;
    std::unordered_multimap<CFHashCode, size_t> index_;
    // Live entries only; entries_.size() also counts the dead slots.
    size_t count_ = 0;
};

namespace {

Dictionary* mutableDict(CFMutableDictionaryRef d) {
    Dictionary* dict = asMutable<Dictionary>(d);
    return (dict && dict->isMutable()) ? dict : nullptr;
}

CFMutableDictionaryRef toRef(Dictionary* d) {
    return static_cast<CFMutableDictionaryRef>(const_cast<void*>(ref(d)));
}

Dictionary* copyOf(const Dictionary& src, bool isMutable) {
    Dictionary* d = new Dictionary(&src.keyCallBacks(), &src.valueCallBacks(), isMutable);
    // Keys and values pass through the retain callbacks again, so the copy holds references of its
    // own, and a copying key callback is applied once more. The new slots are packed, as dead
    // entries are skipped.
    src.forEach([d](const void* k, const void* v) { d->add(k, v); });
    return d;
}

}  // namespace

bool dictionaryHoldsObjects(CFDictionaryRef dict) {
    const Dictionary* d = as<Dictionary>(dict);
    return d && d->holdsObjects();
}

}  // namespace cf

using cf::Dictionary;

extern "C" {

CFTypeID CFDictionaryGetTypeID(void) { return cf::kTypeDictionary; }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    if (numValues < 0 || (numValues > 0 && (!keys || !values))) return nullptr;
    Dictionary* d = new Dictionary(keyCallBacks, valueCallBacks, false);
    for (CFIndex i = 0; i < numValues; ++i) {
        // A repeated key keeps its first position and takes the last value: keys a, b, a with
        // values 1, 2, 3 give a = 3, b = 2.
        long at = d->find(keys[i]);
        if (at >= 0)
            d->replace(at, values[i]);
        else
            d->add(keys[i], values[i]);
    }
    return cf::toRef(d);
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef theDict) {
    const Dictionary* src = cf::as<Dictionary>(theDict);
    return src ? cf::toRef(cf::copyOf(*src, false)) : nullptr;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    if (capacity < 0) return nullptr;
    return cf::toRef(new Dictionary(keyCallBacks, valueCallBacks, true));
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFDictionaryRef theDict) {
    const Dictionary* src = cf::as<Dictionary>(theDict);
    if (!src || capacity < 0) return nullptr;
    return cf::toRef(cf::copyOf(*src, true));
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    const Dictionary* d = cf::as<Dictionary>(theDict);
    return d ? static_cast<CFIndex>(d->count()) : 0;
}

const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key) {
    const Dictionary* d = cf::as<Dictionary>(theDict);
    if (!d) return nullptr;
    long i = d->find(key);
    // Null can mean a missing key or a stored null value; CFDictionaryGetValueIfPresent tells them
    // apart. The value is returned without an extra retain.
    return i >= 0 ? d->valueAt(i) : nullptr;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void* key, const void** value) {
    const Dictionary* d = cf::as<Dictionary>(theDict);
    if (!d) return false;
    long i = d->find(key);
    if (i < 0) return false;
    if (value) *value = d->valueAt(i);
    return true;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void* key) {
    const Dictionary* d = cf::as<Dictionary>(theDict);
    return d && d->find(key) >= 0;
}

Boolean CFDictionaryContainsValue(CFDictionaryRef theDict, const void* value) {
    const Dictionary* d = cf::as<Dictionary>(theDict);
    if (!d) return false;
    bool found = false;
    auto eq = d->valueCallBacks().equal;
    // Values are not indexed, so this visits all live entries; once found is set, the remaining
    // comparisons are skipped.
    d->forEach([&](const void*, const void* v) { found = found || v == value || (eq && eq(v, value)); });
    return found;
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values) {
    const Dictionary* d = cf::as<Dictionary>(theDict);
    if (!d) return;
    // Counts live entries rather than slots, so the output has no gaps and keys[i] belongs to
    // values[i]. Each non-null array needs room for CFDictionaryGetCount elements.
    size_t i = 0;
    d->forEach([&](const void* k, const void* v) {
        if (keys) keys[i] = k;
        if (values) values[i] = v;
        ++i;
    });
}

void CFDictionaryApplyFunction(CFDictionaryRef theDict, CFDictionaryApplierFunction applier, void* context) {
    const Dictionary* d = cf::as<Dictionary>(theDict);
    if (!d || !applier) return;
    // The pairs are gathered first so the applier can add entries without disturbing the walk;
    // entries added meanwhile are not visited.
    std::vector<std::pair<const void*, const void*>> snapshot;
    snapshot.reserve(d->count());
    d->forEach([&](const void* k, const void* v) { snapshot.emplace_back(k, v); });
    for (const auto& kv : snapshot) applier(kv.first, kv.second, context);
}

void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    Dictionary* d = cf::mutableDict(theDict);
    // An existing key keeps its value here, whereas CFDictionarySetValue overwrites it and
    // CFDictionaryReplaceValue acts only when the key is present.
    if (d && d->find(key) < 0) d->add(key, value);
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    Dictionary* d = cf::mutableDict(theDict);
    if (!d) return;
    long i = d->find(key);
    if (i >= 0)
        d->replace(i, value);
    else
        d->add(key, value);
}

void CFDictionaryReplaceValue(CFMutableDictionaryRef theDict, const void* key, const void* value) {
    Dictionary* d = cf::mutableDict(theDict);
    if (!d) return;
    long i = d->find(key);
    if (i >= 0) d->replace(i, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void* key) {
    Dictionary* d = cf::mutableDict(theDict);
    if (!d) return;
    long i = d->find(key);
    if (i >= 0) d->remove(i);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict) {
    Dictionary* d = cf::mutableDict(theDict);
    if (d) d->clear();
}

}  // extern "C"
