// Reference counting and the polymorphic functions every CF object answers.
#include "platform/os/cf/CFObject.h"
#include "platform/os/cf/CFStringObject.h"

#include <CoreFoundation/CFBase.h>

#include <cstdio>
#include <functional>

namespace cf {

namespace {

// Supplies reference counting, comparison, hashing and description for CF objects, along with the
// shared allocator and null constants. The C functions turn a reference into a cf::Object and call
// its virtual methods, so a type changes its behaviour by overriding equals, hash or describe. The
// constants are immortal: retain and release leave them alone, which lets clients treat them like
// any other object.
class Allocator final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeAllocator;
    explicit Allocator(const char* name) : Object(kTypeID), name_(name) { makeImmortal(); }
    std::string describe() const override { return std::string("<CFAllocator ") + name_ + ">"; }

private:
    const char* name_;
};

class Null final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeNull;
    Null() : Object(kTypeID) { makeImmortal(); }
    std::string describe() const override { return "<CFNull>"; }
};

// Constants are built on first use and never destroyed: bundles may touch them from their own
// static initialisers and destructors.
const Allocator& nullAllocator() {
    static const Allocator* a = new Allocator("kCFAllocatorNull");
    return *a;
}
const Allocator& mallocAllocator() {
    static const Allocator* a = new Allocator("kCFAllocatorMalloc");
    return *a;
}
const Null& nullObject() {
    static const Null* n = new Null();
    return *n;
}

}  // namespace

const char* typeName(CFTypeID type) {
    // Indexed by type ID, so the order must match the kType constants. A new type needs its name
    // added here, because a missing last entry would be a null pointer.
    static const char* const names[kTypeCount] = {"?",          "CFNull",   "CFAllocator", "CFString",
                                                  "CFData",     "CFNumber", "CFBoolean",   "CFArray",
                                                  "CFDictionary", "CFURL",  "CFBundle",    "CFError",
                                                  "CFDate",     "CFRunLoop", "CFRunLoopTimer"};
    return type < kTypeCount ? names[type] : "?";
}

void Object::retain() const {
    // Relaxed order is enough, since the caller already holds a reference that keeps the object
    // alive.
    if (!immortal_) refs_.fetch_add(1, std::memory_order_relaxed);
}

void Object::release() const {
    if (immortal_) return;
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the delete.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// For holders of a weak pointer, such as the bundle registry. The count is raised only from a
// positive value, because at 0 the object is already being deleted. The caller must keep the
// memory valid during the call.
bool Object::tryRetain() const {
    if (immortal_) return true;
    long n = refs_.load(std::memory_order_relaxed);
    while (n > 0) {
        // A failed exchange reloads n, so the loop tests the new count before trying again.
        if (refs_.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) return true;
    }
    return false;
}

long Object::retainCount() const {
    // Constants report a huge count, as on macOS.
    return immortal_ ? 0x7fffffffL : refs_.load(std::memory_order_relaxed);
}

CFHashCode Object::hash() const { return std::hash<const void*>()(this); }

std::string Object::describe() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "<%s %p>", typeName(type_), static_cast<const void*>(this));
    return buf;
}

std::string describe(CFTypeRef r) {
    if (!r) return "(null)";
    return object(r)->describe();
}

}  // namespace cf

extern "C" {

// The default allocator is a null pointer, so passing null or this constant is the same.
const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFAllocatorRef kCFAllocatorSystemDefault = nullptr;
const CFAllocatorRef kCFAllocatorMalloc = reinterpret_cast<CFAllocatorRef>(cf::ref(&cf::mallocAllocator()));
const CFAllocatorRef kCFAllocatorNull = reinterpret_cast<CFAllocatorRef>(cf::ref(&cf::nullAllocator()));
const CFNullRef kCFNull = reinterpret_cast<CFNullRef>(cf::ref(&cf::nullObject()));

CFTypeID CFNullGetTypeID(void) { return cf::kTypeNull; }

CFTypeRef CFRetain(CFTypeRef cf) {
    if (cf) cf::object(cf)->retain();
    return cf;
}

void CFRelease(CFTypeRef cf) {
    if (cf) cf::object(cf)->release();
}

CFIndex CFGetRetainCount(CFTypeRef cf) { return cf ? cf::object(cf)->retainCount() : 0; }

// Null reports type 0, which typeName shows as "?". Callers can therefore test the type of a value
// that may be missing.
CFTypeID CFGetTypeID(CFTypeRef cf) { return cf ? cf::object(cf)->typeID() : 0; }

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
    if (cf1 == cf2) return true;
    if (!cf1 || !cf2) return false;
    const cf::Object* a = cf::object(cf1);
    const cf::Object* b = cf::object(cf2);
    // The type check must come first, as overrides such as Array::equals cast their argument
    // without looking.
    return a->typeID() == b->typeID() && a->equals(*b);
}

CFHashCode CFHash(CFTypeRef cf) { return cf ? cf::object(cf)->hash() : 0; }

CFStringRef CFCopyDescription(CFTypeRef cf) {
    // Null yields no string here, whereas CFShow prints "(null)" for it.
    if (!cf) return nullptr;
    return cf::String::createFromUTF8(cf::describe(cf), false);
}

CFStringRef CFCopyTypeIDDescription(CFTypeID typeID) {
    return cf::String::createFromUTF8(cf::typeName(typeID), false);
}

void CFShow(CFTypeRef obj) { std::fprintf(stderr, "%s\n", cf::describe(obj).c_str()); }

}  // extern "C"
