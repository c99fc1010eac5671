// The base of every Core Foundation object of this platform, and the casts between the public
// opaque references and the C++ classes behind them.
#pragma once

#include <CoreFoundation/CFBase.h>

#include <atomic>
#include <string>

namespace cf {

enum TypeCode : CFTypeID {
    kTypeNull = 1,
    kTypeAllocator,
    kTypeString,
    kTypeData,
    kTypeNumber,
    kTypeBoolean,
    kTypeArray,
    kTypeDictionary,
    kTypeURL,
    kTypeBundle,
    kTypeError,
    kTypeDate,
    kTypeRunLoop,
    kTypeRunLoopTimer,
    kTypeCount
};

const char* typeName(CFTypeID type);

class Object {
public:
    explicit Object(CFTypeID type) : type_(type) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    CFTypeID typeID() const { return type_; }

    void retain() const;
    // Drops one reference; deletes the object at zero.
    void release() const;
    // Takes a reference only while the object is alive (count above zero); for weak tables.
    bool tryRetain() const;
    long retainCount() const;

    // Constants live for the whole process: retain and release leave them alone.
    void makeImmortal() { immortal_ = true; }
    bool immortal() const { return immortal_; }

    virtual bool equals(const Object& other) const { return this == &other; }
    virtual CFHashCode hash() const;
    virtual std::string describe() const;

private:
    const CFTypeID type_;
    bool immortal_ = false;
    mutable std::atomic<long> refs_{1};
};

inline const Object* object(CFTypeRef ref) { return static_cast<const Object*>(ref); }
inline CFTypeRef ref(const Object* obj) { return static_cast<const void*>(obj); }

// The object behind ref when it has that type, else null.
template <class T>
const T* as(CFTypeRef r) {
    const Object* o = object(r);
    return (o && o->typeID() == T::kTypeID) ? static_cast<const T*>(o) : nullptr;
}
template <class T>
T* asMutable(CFTypeRef r) {
    return const_cast<T*>(as<T>(r));
}

// A description of any CF object or raw pointer (for "%@" and CFShow).
std::string describe(CFTypeRef r);

}  // namespace cf
