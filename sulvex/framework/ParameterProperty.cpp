/*
 * Keeps one parameter's value and tells its listeners when it is set. Plain values pass through
 * clamp and normalised ones through the skew mapping; both are then stored and announced on the
 * calling thread. A new limit that shuts out the current value moves it and announces that too.
 * Listeners bound through listenToProperty point back at the property, so the destructor clears
 * those pointers before it empties the list.
 */
#include "sulvex/framework/ParameterProperty.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Arbel {

namespace {

void copyBounded(char* dst, size_t capacity, const char* src) {
    if (!dst || capacity == 0) return;
    std::snprintf(dst, capacity, "%s", src ? src : "");
}

}  // namespace

ParameterProperty::ParameterProperty() = default;

ParameterProperty::~ParameterProperty() {
    m_listeners.forEach([this](ParameterChangeListener* l) {
        // A listener may be registered here but bound to another property, and that binding must
        // stay.
        if (l->m_boundProperty == this) l->m_boundProperty = nullptr;
    });
    m_listeners.remove([](ParameterChangeListener*) { return true; });
}

void ParameterProperty::setup(const ParameterPropertySetup* rec) {
    if (!rec) return;
    m_tag = rec->tag;
    // The names and the unit text are kept as pointers, so the strings must outlive the property;
    // only the identifier is copied.
    m_longName = rec->longName ? rec->longName : " ";
    m_shortName = rec->shortName ? rec->shortName : "";
    setID(rec->identifier);
    // The range goes in before the values, because clamp reads it for the initial and the default
    // value.
    m_max.store(rec->maximum, std::memory_order_relaxed);
    m_min.store(rec->minimum, std::memory_order_relaxed);
    m_displayKind = rec->displayKind;
    m_skew = rec->skew;
    m_unitText = rec->unitText ? rec->unitText : "";
    m_automatable = rec->automatable != 0;
    store(clamp(rec->initialValue));
    notifyListeners();
    m_default.store(clamp(rec->defaultValue), std::memory_order_relaxed);
    m_setupFlag = rec->setupFlag != 0;
}

void ParameterProperty::setID(const char* id) {
    std::memset(m_identifier, 0, sizeof m_identifier);
    // strncpy writes no terminator when it cuts; the zero left by memset in the last of the 51
    // bytes ends the text.
    if (id) std::strncpy(m_identifier, id, kMaxIdentifierLength);
}

void ParameterProperty::setParamLongName(const char* name) { m_longName = name ? name : " "; }

void ParameterProperty::setUserData(void* data, size_t capacity) {
    m_userData = data;
    m_userDataCapacity = data ? capacity : 0;
}

char* ParameterProperty::getParamLongName(char* dst, size_t capacity) const {
    copyBounded(dst, capacity, m_longName);
    return dst;
}

char* ParameterProperty::getParamShortName(char* dst, size_t capacity) const {
    copyBounded(dst, capacity, m_shortName);
    return dst;
}

float ParameterProperty::clamp(float v) const {
    const float lo = getMin();
    // NaN fails every comparison and would pass both limits, so it is tested by name.
    if (std::isnan(v) || v < lo) return lo;
    const float hi = getMax();
    return hi < v ? hi : v;
}

void ParameterProperty::setMin(float x) {
    if (x == getMin()) return;
    m_min.store(x, std::memory_order_relaxed);
    const float v = getValue();
    const float hi = getMax();
    float next;
    // In a range of 0 to 10 with the value 3, a new minimum of 5 lifts the value to 5.
    if (x > v)
        next = hi < x ? hi : x;
    else if (v > hi)
        next = x > hi ? x : hi;
    else
        return;
    store(next);
    notifyListeners();
}

void ParameterProperty::setMax(float x) {
    if (x == getMax()) return;
    m_max.store(x, std::memory_order_relaxed);
    const float v = getValue();
    const float lo = getMin();
    float next;
    if (v >= lo) {
        // The value still fits under the new maximum, so nobody is notified.
        if (x >= v) return;
        next = lo > x ? lo : x;
    } else {
        next = x >= lo ? lo : x;
    }
    store(next);
    notifyListeners();
}

void ParameterProperty::setDefaultValue(float v) { m_default.store(clamp(v), std::memory_order_relaxed); }

float ParameterProperty::getDefaultValue_normalized() const { return valueToNormalized(getDefaultValue()); }

void ParameterProperty::setValue(float v) { setValue(nullptr, v); }

void ParameterProperty::setValue(ParameterChangeListener* sender, float v) {
    store(clamp(v));
    notifyListeners(sender);
}

void ParameterProperty::setValue_Normalized(float n) { setValue_Normalized(nullptr, n); }

void ParameterProperty::setValue_Normalized(ParameterChangeListener* sender, float n) {
    // The forward mapping is stored as computed, without a second clamp.
    store(normalizedToValue(n));
    notifyListeners(sender);
}

float ParameterProperty::mapNormalizedToValue(float n, float minimum, float maximum, float k) {
    if (n > 1.f)
        n = 1.f;
    else
        n = n > 0.f ? n : 0.f;  // also NaN
    float f;
    // Both branches keep 0 and 1 fixed, and k = 0 is a straight line. For n = 0.5, k = 1 gives 1 -
    // 1/1.5 = 0.333 and k = -1 gives 1/1.5 = 0.667.
    if (k >= 0.f)
        f = (k + 1.f) * (n - 1.f) / (k * (1.f - n) + 1.f) + 1.f;
    else
        f = (1.f - k) * n / (1.f - k * n);
    return minimum + (maximum - minimum) * f;
}

float ParameterProperty::mapValueToNormalized(float v, float minimum, float maximum, float k) {
    // The span is the divisor, so the two limits must differ. For k = 1, d = 0.333 leads back to
    // 0.667/1.333 = 0.5.
    const float d = (v - minimum) / (maximum - minimum);
    if (k > 0.f) return (k + 1.f) * d / (k * d + 1.f);
    return (1.f - k) * (d - 1.f) / ((-k) * (1.f - d) + 1.f) + 1.f;
}

bool ParameterProperty::AddListener(ParameterChangeListener* l, bool notifyNow) {
    // A null listener takes no slot and counts as success.
    if (!l) return true;
    if (!m_listeners.add(l)) {
        std::fprintf(stderr, "ParameterProperty %s: no listener slot left\n", m_identifier);
        return false;
    }
    if (notifyNow) l->parameterChanged(this);
    return true;
}

void ParameterProperty::ForgetListener(ParameterChangeListener* l) {
    m_listeners.remove([l](ParameterChangeListener* entry) { return entry == l; });
}

int ParameterProperty::getListenerCount() const { return m_listeners.count(); }

void ParameterProperty::notifyListeners(ParameterChangeListener* sender) {
    // With the flag clear, the new value is already stored but nobody hears of it.
    if (!getNotify()) return;
    // Last registered first. A handler may add and forget listeners: a forgotten one is not
    // called, and one registered after the walk began waits for the next.
    m_listeners.walkNewestFirst([&](ParameterChangeListener* l) {
        // Skipping the sender keeps a control that set the value from being called back for its
        // own change.
        if (l == sender) return;
        if (l->m_modifier)
            l->parameterChanged_Modifier(this);
        else
            l->parameterChanged(this);
    });
}

}  // namespace Arbel
