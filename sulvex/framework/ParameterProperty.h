// One parameter of the effect: range, default, names, identifier, display kind, the skew curve
// between the host's normalised 0..1 and the plain value, and its listeners.
//
// Values may be set on the audio thread (automation) and on the main thread (controls); the
// listeners run on the thread that set the value. The scalar fields are atomics, and the listener
// list is one of the platform's callback lists (fixed slots walked without a lock, entries in the
// order they registered), so that a listener can leave while another thread notifies.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/CallbackList.h"
#include "sulvex/framework/ImplementerConstants.h"
#include "sulvex/framework/ParameterChangeListener.h"
#include "sulvex/framework/ParameterPropertySetup.h"

namespace Arbel {

class ParameterProperty {
public:
    // Writes the display text of value into text (at most kPropertyTextSize bytes, terminated).
    using RenderFunction = void (*)(float value, char* text, bool withUnit);
    using RenderFunctionEx = void (*)(ParameterProperty* property, float value, char* text, bool withUnit,
                                      void* userData);

    enum DisplayKind {
        kDisplayMilliseconds = 0,
        kDisplayPercentOfRange = 1,
        kDisplayNumberPercent = 2,
        kDisplayGainAsDecibels = 3,
        kDisplayDecibels = 4,
        kDisplayFrequency = 5,
        kDisplaySignedPercent = 6,
        kDisplaySemitonesCents = 7,
        kDisplaySwitch = 8,
        kDisplayPan = 9,
        kDisplayNumber = 10,
        kDisplayText = 11,
        kDisplayNoteName = 12,
        kDisplayInteger = 13,
        kDisplayRatio = 14,
        kDisplayUnitText = 15,
    };

    static constexpr size_t kMaxIdentifierLength = 50;

    ParameterProperty();
    // Unbinds the listeners still bound to this property (it never frees a listener), waits for
    // their calls on other threads and then for the notifications under way there to leave the
    // list. The owner starts no notification once destruction has begun (see
    // platform/CallbackList.h).
    ~ParameterProperty();
    ParameterProperty(const ParameterProperty&) = delete;
    ParameterProperty& operator=(const ParameterProperty&) = delete;

    // --- set-up (main thread) ---
    void setup(const ParameterPropertySetup* rec);
    void setID(const char* id);  // cut to 50 characters
    void setParamLongName(const char* name);
    void setDisplayKind(int kind) { m_displayKind = kind; }
    void setTag(int tag) { m_tag = tag; }
    void setRenderFunction(RenderFunction f) { m_renderFunction = f; }
    void setRenderFunctionEx(RenderFunctionEx f) { m_renderFunctionEx = f; }
    // The buffer of a text parameter (kind 11) or the formatter's data; capacity in bytes,
    // at most kPropertyTextSize of it is used.
    void setUserData(void* data, size_t capacity = kPropertyTextSize);

    // --- names and texts ---
    const char* getID() const { return m_identifier; }
    const char* getParamLongName() const { return m_longName; }
    const char* getParamShortName() const { return m_shortName; }
    const char* getUnitText() const { return m_unitText; }
    // Copies into dst (capacity bytes, terminated) and returns dst.
    char* getParamLongName(char* dst, size_t capacity = kPropertyTextSize) const;
    char* getParamShortName(char* dst, size_t capacity = kPropertyTextSize) const;
    // The unit text of the display kind.
    char* getUnitName(char* dst, size_t capacity = kPropertyTextSize) const;

    // --- range and values (any thread) ---
    float getMin() const { return m_min.load(std::memory_order_relaxed); }
    float getMax() const { return m_max.load(std::memory_order_relaxed); }
    float getValue() const { return m_value.load(std::memory_order_relaxed); }
    float getDefaultValue() const { return m_default.load(std::memory_order_relaxed); }
    float getSkew() const { return m_skew; }
    int getDisplayKind() const { return m_displayKind; }
    int getTag() const { return m_tag; }
    bool isAutomatable() const { return m_automatable; }
    bool getSetupFlag() const { return m_setupFlag; }
    RenderFunction getRenderFunction() const { return m_renderFunction; }
    RenderFunctionEx getRenderFunctionEx() const { return m_renderFunctionEx; }
    void* getUserData() const { return m_userData; }
    size_t getUserDataCapacity() const { return m_userDataCapacity; }

    void setMin(float x);
    void setMax(float x);
    void setDefaultValue(float v);  // clamped, nobody notified
    float getDefaultValue_normalized() const;

    // Clamped to the range (NaN gives the minimum); every listener is notified, also when the
    // value did not change. The sender variants skip the sender.
    void setValue(float v);
    void setValue(ParameterChangeListener* sender, float v);
    void setValue_Normalized(float n);
    void setValue_Normalized(ParameterChangeListener* sender, float n);
    // Parses a display text by display kind; null is ignored.
    void setValue(const char* text);

    // The current value mapped back to 0..1 (not clamped).
    float getValue_Normalized() const { return valueToNormalized(getValue()); }
    // The property's forward and inverse mappings with its own range and skew.
    float normalizedToValue(float n) const { return mapNormalizedToValue(n, getMin(), getMax(), m_skew); }
    float valueToNormalized(float v) const { return mapValueToNormalized(v, getMin(), getMax(), m_skew); }

    // Normalised n (clamped to 0..1, NaN gives 0) to a plain value, in single precision, unclamped.
    static float mapNormalizedToValue(float n, float minimum, float maximum, float skew);
    // Plain v to normalised; not clamped.
    static float mapValueToNormalized(float v, float minimum, float maximum, float skew);

    // --- flags ---
    bool isBeingEdited() const { return m_beingEdited.load(std::memory_order_relaxed); }
    void setBeingEdited(bool on) { m_beingEdited.store(on, std::memory_order_relaxed); }
    bool getNotify() const { return m_notify.load(std::memory_order_relaxed); }
    void setNotify(bool on) { m_notify.store(on, std::memory_order_relaxed); }

    // --- listeners ---
    // Appends l (the last registered is called first); with notifyNow, l hears parameterChanged at
    // once whatever its modifier flag. Returns false when all slots are taken. One thread at a time
    // adds (the main thread).
    bool AddListener(ParameterChangeListener* l, bool notifyNow);
    // Removes every entry of l and waits until no call of l from this property still runs on
    // another thread (except where that thread is itself waiting, inside a listener, for a call
    // this one is inside: see platform/CallbackList.h).
    void ForgetListener(ParameterChangeListener* l);
    int getListenerCount() const;
    // Calls the listeners as after a value change (nothing while the notify flag is clear): each
    // listener registered when the walk began, once, the last registered first.
    void notifyListeners(ParameterChangeListener* sender = nullptr);

private:
    float clamp(float v) const;
    void store(float v) { m_value.store(v, std::memory_order_relaxed); }

    int m_tag = 0;
    RenderFunction m_renderFunction = nullptr;
    RenderFunctionEx m_renderFunctionEx = nullptr;
    char m_identifier[kMaxIdentifierLength + 1] = {};
    const char* m_longName = " ";
    const char* m_shortName = "";
    const char* m_unitText = "";
    std::atomic<float> m_min{0.f};
    std::atomic<float> m_max{1.f};
    std::atomic<float> m_default{0.f};
    std::atomic<float> m_value{0.f};
    float m_skew = 0.f;

    platform::CallbackList<ParameterChangeListener*, kMaxPropertyListeners> m_listeners;

    bool m_automatable = true;
    bool m_setupFlag = false;
    void* m_userData = nullptr;
    size_t m_userDataCapacity = 0;
    int m_displayKind = kDisplayUnitText;
    std::atomic<bool> m_beingEdited{false};
    std::atomic<bool> m_notify{true};
};

}  // namespace Arbel
