// CFNumber (an integer or a floating-point value with its declared type) and CFBoolean.
#include "platform/os/cf/CFObject.h"

#include <CoreFoundation/CFNumber.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace cf {

// Stores numbers and the two boolean constants, and converts numbers between C types.
// CFNumberCreate reads the caller's bytes by the sized form of the declared type, and Number keeps
// the value as an int64_t or a double together with that declared type. CFNumberGetValue goes the
// other way, choosing a conversion by stored kind and requested type and reporting whether the
// value survived it. Equality, hashing and ordering work across both kinds.
class BooleanValue final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeBoolean;
    explicit BooleanValue(bool value) : Object(kTypeID), value_(value) { makeImmortal(); }
    bool value() const { return value_; }
    std::string describe() const override { return value_ ? "true" : "false"; }

private:
    const bool value_;
};

class Number final : public Object {
public:
    static constexpr CFTypeID kTypeID = kTypeNumber;
    // An integer also fills d_, so comparisons with reals can use real() on both sides. For large
    // values d_ is rounded, so integer() remains the exact source.
    Number(CFNumberType type, int64_t i) : Object(kTypeID), type_(type), isFloat_(false), i_(i), d_(double(i)) {}
    // i_ is just a filler here: check isFloat() before using integer().
    Number(CFNumberType type, double d) : Object(kTypeID), type_(type), isFloat_(true), i_(0), d_(d) {}

    CFNumberType type() const { return type_; }
    bool isFloat() const { return isFloat_; }
    int64_t integer() const { return i_; }
    double real() const { return d_; }

    // The cast needs other to be a Number, so the types must have been matched beforehand. Two
    // integers compare exactly: 9007199254740993 and 9007199254740992 differ here, although both
    // become the same double. NaN equals NaN, unlike with plain ==.
    bool equals(const Object& other) const override {
        const Number& o = static_cast<const Number&>(other);
        if (!isFloat_ && !o.isFloat_) return i_ == o.i_;
        return d_ == o.d_ || (std::isnan(d_) && std::isnan(o.d_));
    }
    // A whole real takes the integer route, so 3.0 hashes as 3. The 9.2e18 bound keeps the cast to
    // int64_t in range; fractions, huge values and NaN hash their bit pattern instead.
    CFHashCode hash() const override {
        // Equal values hash alike whether stored as integers or reals.
        if (isFloat_ && !(d_ == std::floor(d_) && std::fabs(d_) < 9.2e18)) {
            uint64_t bits;
            std::memcpy(&bits, &d_, sizeof bits);
            return static_cast<CFHashCode>(bits * 0x9E3779B97F4A7C15ull);
        }
        int64_t v = isFloat_ ? static_cast<int64_t>(d_) : i_;
        // Multiplying as unsigned makes overflow wrap, where a signed product would be undefined.
        return static_cast<CFHashCode>(static_cast<uint64_t>(v) * 0x9E3779B97F4A7C15ull);
    }
    std::string describe() const override {
        char buf[64];
        if (isFloat_)
            std::snprintf(buf, sizeof buf, "%.17g", d_);
        else
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(i_));
        return buf;
    }

private:
    const CFNumberType type_;
    const bool isFloat_;
    const int64_t i_;
    const double d_;
};

namespace {

// Built on first call, so the constant below can be initialised from it, and not deleted
// afterwards. One object per value is what makes the inherited identity comparison work for
// booleans.
const BooleanValue& trueObject() {
    static const BooleanValue* b = new BooleanValue(true);
    return *b;
}
const BooleanValue& falseObject() {
    static const BooleanValue* b = new BooleanValue(false);
    return *b;
}

// Maps the C-type aliases to the sized types.
CFNumberType canonical(CFNumberType t) {
    switch (t) {
        case kCFNumberCharType: return kCFNumberSInt8Type;
        case kCFNumberShortType: return kCFNumberSInt16Type;
        case kCFNumberIntType: return kCFNumberSInt32Type;
        // These four are treated as eight bytes wide, which relies on a platform with 64-bit long.
        case kCFNumberLongType:
        case kCFNumberLongLongType:
        case kCFNumberCFIndexType:
        case kCFNumberNSIntegerType: return kCFNumberSInt64Type;
        case kCFNumberFloatType: return kCFNumberFloat32Type;
        case kCFNumberDoubleType:
        case kCFNumberCGFloatType: return kCFNumberFloat64Type;
        // Sized types are already canonical and pass through, as do values outside the
        // enumeration, so callers check validType() first.
        default: return t;
    }
}

// A plain range check, which relies on the enumeration having no gaps between its first and last
// type.
bool validType(CFNumberType t) { return t >= kCFNumberSInt8Type && t <= kCFNumberMaxType; }

CFIndex byteSize(CFNumberType t) {
    switch (canonical(t)) {
        case kCFNumberSInt8Type: return 1;
        case kCFNumberSInt16Type: return 2;
        case kCFNumberSInt32Type:
        case kCFNumberFloat32Type: return 4;
        // For a valid type only the 64-bit integer and the double are left at this point.
        default: return 8;
    }
}

template <class T>
bool storeInteger(int64_t v, void* out) {
    constexpr int64_t lo = static_cast<int64_t>(std::numeric_limits<T>::min());
    constexpr int64_t hi = static_cast<int64_t>(std::numeric_limits<T>::max());
    // Clamps instead of wrapping: 300 stored as int8_t writes 127 and returns false, and -200
    // writes -128 and returns false.
    T t = static_cast<T>(v < lo ? lo : v > hi ? hi : v);
    std::memcpy(out, &t, sizeof t);
    return v >= lo && v <= hi;
}

template <class T>
bool storeFromReal(double d, void* out) {
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    T t;
    bool exact;
    // NaN has to be caught first: it fails every comparison below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(d)) {
        t = 0;
        exact = false;
    } else if (d <= lo) {
        t = std::numeric_limits<T>::min();
        exact = d == lo;
    } else if (d >= hi) {
        t = std::numeric_limits<T>::max();
        exact = false;
    } else {
        // The cast truncates toward zero, and converting back reveals a lost fraction: 3.7 stores
        // 3 and returns false, while -3.0 stores -3 and returns true.
        t = static_cast<T>(d);
        exact = static_cast<double>(t) == d;
    }
    std::memcpy(out, &t, sizeof t);
    return exact;
}

}  // namespace

}  // namespace cf

using cf::Number;

extern "C" {

const CFBooleanRef kCFBooleanTrue = static_cast<CFBooleanRef>(cf::ref(&cf::trueObject()));
const CFBooleanRef kCFBooleanFalse = static_cast<CFBooleanRef>(cf::ref(&cf::falseObject()));

CFTypeID CFBooleanGetTypeID(void) { return cf::kTypeBoolean; }

::Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    const cf::BooleanValue* b = cf::as<cf::BooleanValue>(boolean);
    return b && b->value();
}

CFTypeID CFNumberGetTypeID(void) { return cf::kTypeNumber; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
    if (!valuePtr || !cf::validType(theType)) return nullptr;
    const Number* n = nullptr;
    // The switch uses the canonical type, but each Number keeps theType, so CFNumberGetType gives
    // back the alias the caller passed. memcpy lets valuePtr be unaligned.
    switch (cf::canonical(theType)) {
        case kCFNumberSInt8Type: {
            int8_t v;
            std::memcpy(&v, valuePtr, sizeof v);
            n = new Number(theType, int64_t(v));
            break;
        }
        case kCFNumberSInt16Type: {
            int16_t v;
            std::memcpy(&v, valuePtr, sizeof v);
            n = new Number(theType, int64_t(v));
            break;
        }
        case kCFNumberSInt32Type: {
            int32_t v;
            std::memcpy(&v, valuePtr, sizeof v);
            n = new Number(theType, int64_t(v));
            break;
        }
        case kCFNumberSInt64Type: {
            int64_t v;
            std::memcpy(&v, valuePtr, sizeof v);
            n = new Number(theType, v);
            break;
        }
        case kCFNumberFloat32Type: {
            float v;
            std::memcpy(&v, valuePtr, sizeof v);
            n = new Number(theType, double(v));
            break;
        }
        default: {
            double v;
            std::memcpy(&v, valuePtr, sizeof v);
            n = new Number(theType, v);
            break;
        }
    }
    return static_cast<CFNumberRef>(cf::ref(n));
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    const Number* n = cf::as<Number>(number);
    return n ? n->type() : 0;
}

CFIndex CFNumberGetByteSize(CFNumberRef number) {
    const Number* n = cf::as<Number>(number);
    return n ? cf::byteSize(n->type()) : 0;
}

::Boolean CFNumberIsFloatType(CFNumberRef number) {
    const Number* n = cf::as<Number>(number);
    return n && n->isFloat();
}

::Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    const Number* n = cf::as<Number>(number);
    // Nothing is written when this check fails. Further down, false means that a value was written
    // but is not exact, so callers cannot tell the two cases apart by the result alone.
    if (!n || !valuePtr || !cf::validType(theType)) return false;
    CFNumberType t = cf::canonical(theType);
    if (t == kCFNumberFloat32Type) {
        float f = static_cast<float>(n->real());
        std::memcpy(valuePtr, &f, sizeof f);
        // A real must come back unchanged from float: 0.5 gives true, 0.1 gives false because the
        // nearest float differs. NaN counts as preserved.
        return n->isFloat() ? (static_cast<double>(f) == n->real() || std::isnan(f))
                            : static_cast<int64_t>(f) == n->integer();
    }
    if (t == kCFNumberFloat64Type) {
        double d = n->real();
        std::memcpy(valuePtr, &d, sizeof d);
        return n->isFloat() || static_cast<int64_t>(d) == n->integer();
    }
    // Reals must leave here, since the switch below reads integer(), which is 0 for them.
    if (n->isFloat()) {
        switch (t) {
            case kCFNumberSInt8Type: return cf::storeFromReal<int8_t>(n->real(), valuePtr);
            case kCFNumberSInt16Type: return cf::storeFromReal<int16_t>(n->real(), valuePtr);
            case kCFNumberSInt32Type: return cf::storeFromReal<int32_t>(n->real(), valuePtr);
            default: return cf::storeFromReal<int64_t>(n->real(), valuePtr);
        }
    }
    switch (t) {
        case kCFNumberSInt8Type: return cf::storeInteger<int8_t>(n->integer(), valuePtr);
        case kCFNumberSInt16Type: return cf::storeInteger<int16_t>(n->integer(), valuePtr);
        case kCFNumberSInt32Type: return cf::storeInteger<int32_t>(n->integer(), valuePtr);
        default: return cf::storeInteger<int64_t>(n->integer(), valuePtr);
    }
}

// Two integers are ordered exactly, any other pair as doubles, so 2 sorts before 2.5. An argument
// that is not a number makes the result equal.
CFComparisonResult CFNumberCompare(CFNumberRef number, CFNumberRef otherNumber, void*) {
    const Number* a = cf::as<Number>(number);
    const Number* b = cf::as<Number>(otherNumber);
    if (!a || !b) return kCFCompareEqualTo;
    if (!a->isFloat() && !b->isFloat())
        return a->integer() < b->integer() ? kCFCompareLessThan
               : a->integer() > b->integer() ? kCFCompareGreaterThan : kCFCompareEqualTo;
    return a->real() < b->real() ? kCFCompareLessThan : a->real() > b->real() ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

}  // extern "C"
