#include "sulvex/framework/ParameterProperty.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/ThreadSlots.h"

namespace Arbel {

namespace {

// Properties whose listeners each thread is calling right now, so that a listener that leaves
// from inside a notification does not wait for itself. The table is fixed rather than in
// thread-local storage, which would be allocated on the audio thread's first notification.
constexpr int kMaxNotifyingThreads = 64;
constexpr int kMaxNotifyDepth = 64;
platform::ThreadObjectScopes<kMaxNotifyingThreads, kMaxNotifyDepth>& notifying() {
    static platform::ThreadObjectScopes<kMaxNotifyingThreads, kMaxNotifyDepth> scopes;
    return scopes;
}

void copyBounded(char* dst, size_t capacity, const char* src) {
    if (!dst || capacity == 0) return;
    std::snprintf(dst, capacity, "%s", src ? src : "");
}

}  // namespace

ParameterProperty::ParameterProperty() = default;

ParameterProperty::~ParameterProperty() {
    const int end = m_listenerEnd.load(std::memory_order_acquire);
    for (int i = 0; i < end; ++i) {
        ParameterChangeListener* l = m_listeners[i].exchange(nullptr, std::memory_order_acq_rel);
        if (l && l->m_boundProperty == this) l->m_boundProperty = nullptr;
    }
}

void ParameterProperty::setup(const ParameterPropertySetup* rec) {
    if (!rec) return;
    m_tag = rec->tag;
    m_longName = rec->longName ? rec->longName : " ";
    m_shortName = rec->shortName ? rec->shortName : "";
    setID(rec->identifier);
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
    if (k >= 0.f)
        f = (k + 1.f) * (n - 1.f) / (k * (1.f - n) + 1.f) + 1.f;
    else
        f = (1.f - k) * n / (1.f - k * n);
    return minimum + (maximum - minimum) * f;
}

float ParameterProperty::mapValueToNormalized(float v, float minimum, float maximum, float k) {
    const float d = (v - minimum) / (maximum - minimum);
    if (k > 0.f) return (k + 1.f) * d / (k * d + 1.f);
    return (1.f - k) * (d - 1.f) / ((-k) * (1.f - d) + 1.f) + 1.f;
}

bool ParameterProperty::AddListener(ParameterChangeListener* l, bool notifyNow) {
    int end = m_listenerEnd.load(std::memory_order_relaxed);
    if (end >= kMaxPropertyListeners) {
        compactListeners();
        end = m_listenerEnd.load(std::memory_order_relaxed);
    }
    if (end >= kMaxPropertyListeners) {
        std::fprintf(stderr, "ParameterProperty %s: no listener slot left\n", m_identifier);
        return false;
    }
    m_listeners[end].store(l, std::memory_order_release);
    m_listenerEnd.store(end + 1, std::memory_order_release);
    if (notifyNow && l) l->parameterChanged(this);
    return true;
}

// Moves the live entries down over the holes, in order. Each entry is written to its new slot
// before its old slot is cleared, so a walk running on another thread never misses a listener.
void ParameterProperty::compactListeners() {
    const int end = m_listenerEnd.load(std::memory_order_relaxed);
    int out = 0;
    for (int i = 0; i < end; ++i) {
        ParameterChangeListener* l = m_listeners[i].load(std::memory_order_relaxed);
        if (!l) continue;
        if (out != i) {
            m_listeners[out].store(l, std::memory_order_release);
            m_listeners[i].store(nullptr, std::memory_order_release);
        }
        ++out;
    }
    m_listenerEnd.store(out, std::memory_order_release);
}

void ParameterProperty::ForgetListener(ParameterChangeListener* l) {
    // Sequentially consistent with the notifier's increment and slot load (as the loads below
    // are): with release and acquire, each side's load may pass its store, and this could see no
    // notification in flight while one still reads the slot.
    int end = m_listenerEnd.load(std::memory_order_relaxed);
    for (int i = 0; i < end; ++i)
        if (m_listeners[i].load(std::memory_order_relaxed) == l) m_listeners[i].store(nullptr, std::memory_order_seq_cst);
    while (end > 0 && !m_listeners[end - 1].load(std::memory_order_relaxed)) --end;
    m_listenerEnd.store(end, std::memory_order_release);
    const int own = notifying().count(this);
    while (m_inFlight.load(std::memory_order_seq_cst) > own) std::this_thread::yield();
}

int ParameterProperty::getListenerCount() const {
    int n = 0;
    const int end = m_listenerEnd.load(std::memory_order_acquire);
    for (int i = 0; i < end; ++i) n += m_listeners[i].load(std::memory_order_relaxed) != nullptr;
    return n;
}

void ParameterProperty::notifyListeners(ParameterChangeListener* sender) {
    if (!getNotify()) return;
    m_inFlight.fetch_add(1, std::memory_order_seq_cst);
    platform::ThreadObjectScopes<kMaxNotifyingThreads, kMaxNotifyDepth>::Scope scope(notifying(), this);
    // Last registered first; the end is read again at each step because a handler may change
    // the list.
    for (int i = m_listenerEnd.load(std::memory_order_acquire) - 1; i >= 0; --i) {
        if (i >= m_listenerEnd.load(std::memory_order_acquire)) continue;
        ParameterChangeListener* l = m_listeners[i].load(std::memory_order_seq_cst);
        if (!l || l == sender) continue;
        if (l->m_modifier)
            l->parameterChanged_Modifier(this);
        else
            l->parameterChanged(this);
    }
    m_inFlight.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace Arbel
