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
    for (auto& slot : m_listeners) {
        ParameterChangeListener* l = slot.exchange(nullptr, std::memory_order_acq_rel);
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
    if (l) {
        // The lowest free slot. A slot another thread has just freed may still be walked by a
        // notification that began earlier; that walk skips the new entry, whose number is higher
        // than any it started with.
        int slot = 0;
        while (slot < kMaxPropertyListeners && m_listeners[slot].load(std::memory_order_seq_cst)) ++slot;
        if (slot == kMaxPropertyListeners) {
            std::fprintf(stderr, "ParameterProperty %s: no listener slot left\n", m_identifier);
            return false;
        }
        const uint64_t sequence = m_lastSequence.fetch_add(1, std::memory_order_seq_cst) + 1;
        m_listenerSequence[slot].store(sequence, std::memory_order_relaxed);
        m_listeners[slot].store(l, std::memory_order_seq_cst);  // publishes the number with it
        if (m_listenerEnd.load(std::memory_order_relaxed) <= slot)
            m_listenerEnd.store(slot + 1, std::memory_order_release);
    }
    if (notifyNow && l) l->parameterChanged(this);
    return true;
}

void ParameterProperty::ForgetListener(ParameterChangeListener* l) {
    // Sequentially consistent with the notifier's increment and slot load (as the loads below
    // are): with release and acquire, each side's load may pass its store, and this could see no
    // notification in flight while one still reads the slot.
    for (auto& slot : m_listeners)
        if (slot.load(std::memory_order_relaxed) == l) slot.store(nullptr, std::memory_order_seq_cst);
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
    // Last registered first: each step calls the live entry with the highest number below the
    // one called before. A handler may add and forget listeners; the slots are read again at each
    // step, so a forgotten listener is not called, and one registered after the walk began (a
    // higher number) is not called either, which also keeps a re-registered listener from being
    // called twice.
    uint64_t below = m_lastSequence.load(std::memory_order_seq_cst) + 1;
    for (;;) {
        ParameterChangeListener* next = nullptr;
        uint64_t nextSequence = 0;
        const int end = m_listenerEnd.load(std::memory_order_acquire);
        for (int i = 0; i < end; ++i) {
            ParameterChangeListener* l = m_listeners[i].load(std::memory_order_seq_cst);
            if (!l) continue;
            const uint64_t sequence = m_listenerSequence[i].load(std::memory_order_relaxed);
            if (sequence < below && sequence > nextSequence) {
                next = l;
                nextSequence = sequence;
            }
        }
        if (!next) break;
        below = nextSequence;
        if (next == sender) continue;
        if (next->m_modifier)
            next->parameterChanged_Modifier(this);
        else
            next->parameterChanged(this);
    }
    m_inFlight.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace Arbel
