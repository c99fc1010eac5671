#pragma once
// The base of every view that shows and edits a value. A control holds its value and range, a tag
// and a listener, and follows parameter properties: the one it shows (bound through the listener
// base), a readout property that receives its value text, and a visible and an enable property.
// Property listeners can run on the audio thread; there the control only stores values and its
// dirty, visible and enabled flags (all atomic) and the redraw happens on the main thread.

#include "sulvex/framework/ParameterChangeListener.h"
#include "sulvex/gui/toolkit/CControlListener.h"
#include "sulvex/gui/toolkit/CView.h"

#include <atomic>
#include <memory>

namespace Tenro {

using Arbel::ParameterChangeListener;
using Arbel::ParameterProperty;

class CControl : public CView, public ParameterChangeListener
{
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0,
             CBitmap* background = nullptr);
    CControl(const CControl& other);
    ~CControl() override;

    // CView
    void draw(CDrawContext* context) override = 0;
    CView* newCopy() const override = 0;
    bool isDirty() const override;
    void setDirty(const bool val = true) override;
    long onMouseMoved(CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* s) const override;

    virtual void doIdleStuff();
    virtual void setValue(float val) { m_value.store(val, std::memory_order_relaxed); }
    virtual float getValue() const
    {
        return static_cast<float>(m_value.load(std::memory_order_relaxed));
    }
    virtual void setMin(float val) { m_min = val; }
    virtual float getMin() const { return m_min; }
    virtual void setMax(float val) { m_max = val; }
    virtual float getMax() const { return m_max; }
    virtual void setOldValue(float val) { m_oldValue.store(val, std::memory_order_relaxed); }
    virtual float getOldValue() const { return m_oldValue.load(std::memory_order_relaxed); }
    virtual void setDefaultValue(float val) { m_defaultValue = val; }
    virtual float getDefaultValue() const { return m_defaultValue; }
    // Brings the value back into min..max.
    virtual void bounceValue();
    // Command with the left button (34) or the middle button alone (4) restores the default.
    virtual bool checkDefaultValue(long buttons);
    virtual void setTag(long val) { m_tag = val; }
    virtual long getTag() const { return m_tag; }
    virtual void beginEdit();
    virtual void endEdit();
    virtual CControlListener* getListener() const { return m_listener; }
    virtual void setListener(CControlListener* l) { m_listener = l; }
    virtual void setBackOffset(CPoint& offset) { m_backOffset = offset; }
    virtual void copyBackOffset();
    virtual void setWheelInc(float val) { m_wheelInc = val; }
    virtual float getWheelInc() const { return m_wheelInc; }
    // Derived controls keep their attached property themselves; this does nothing.
    virtual void setAttachedProperty(ParameterProperty* property);
    // The visible property shows, the enable property enables the control at 0.5 and above.
    void parameterChanged(ParameterProperty* property) override;
    virtual void setReadoutProperty(ParameterProperty* property) { m_readoutProperty = property; }
    // Publishes the bound property's value text through the readout property.
    virtual void updateReadout();
    virtual void setVisibleProperty(ParameterProperty* property);

    // Whether this click follows the previous one within the double-click interval.
    bool isDoubleClick();

    const CPoint& getBackOffset() const { return m_backOffset; }
    const char* getReadoutText() const { return m_readoutText.get(); }
    ParameterProperty* getReadoutProperty() const { return m_readoutProperty; }
    ParameterProperty* getVisibleProperty() const { return m_visibleProperty; }
    void setEnableProperty(ParameterProperty* property);
    ParameterProperty* getEnableProperty() const { return m_enableProperty; }
    long getDoubleClickInterval() const { return m_doubleClickInterval; }

    static constexpr size_t kReadoutTextSize = 100;

protected:
    CControlListener* m_listener;
    long m_tag;
    std::atomic<float> m_oldValue{1.0f};
    float m_defaultValue = 0.5f;
    std::atomic<double> m_value{0.0};
    float m_min = 0.0f;
    float m_max = 1.0f;
    float m_wheelInc = 0.1f;
    long m_lastClickTime = -1;
    long m_doubleClickInterval;
    CPoint m_backOffset;
    std::unique_ptr<char[]> m_readoutText;
    ParameterProperty* m_readoutProperty = nullptr;
    ParameterProperty* m_visibleProperty = nullptr;
    ParameterProperty* m_enableProperty = nullptr;
};

} // namespace Tenro
