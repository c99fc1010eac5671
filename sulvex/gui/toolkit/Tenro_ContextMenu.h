#pragma once
// An option menu without a face of its own, placed relative to its parent view and popped up on
// request. It is its own listener: a choice is written as the index of the chosen entry among the
// choosable ones into the parameter property of the menu it was made in (sub-menus are context
// menus with their own property). A callback runs each time the pop-up closes.

#include "sulvex/gui/toolkit/COptionMenu.h"

namespace Tenro {

class Tenro_ContextMenu : public COptionMenu, public CControlListener
{
public:
    struct TenroContextInfo
    {
        CRect size;
        ParameterProperty* property = nullptr;
    };
    // Called with the callback data and the last result (-1 without a choice).
    using Callback = void (*)(void* data, long index);

    explicit Tenro_ContextMenu(TenroContextInfo* info);
    Tenro_ContextMenu(const Tenro_ContextMenu& other);

    void draw(CDrawContext*) override {}
    void takeFocus() override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return new Tenro_ContextMenu(*this); }
    const char* getClassName() const override { return "Tenro_ContextMenu"; }
    // The menu does not follow its property.
    void parameterChanged(ParameterProperty*) override {}
    // rect is taken relative to the parent view.
    void setViewSize(CRect& rect, bool invalid = true) override;
    void valueChanged(CControl* control) override;

    void setCallback(Callback callback, void* data)
    {
        m_callback = callback;
        m_callbackData = data;
    }
    ParameterProperty* getProperty() const { return m_property; }

    // The installed callback: the choice is already applied by takeFocus, so it changes nothing.
    static void callbackFunction(void* data, long index);

private:
    bool holds(const COptionMenu* menu) const;

    ParameterProperty* m_property;
    Callback m_callback;
    void* m_callbackData;
};

} // namespace Tenro
