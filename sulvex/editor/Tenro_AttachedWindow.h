#pragma once
// The base of the editor's pop-up section windows: a control that rests as a tab on the face and
// opens into a panel over it. The close-all button and the editor only need its pop-up state;
// the windows themselves (tabs, animation, their dials) build on this class.

#include "sulvex/gui/toolkit/CControl.h"

class Tenro_AttachedWindow : public Tenro::CControl {
public:
    explicit Tenro_AttachedWindow(const Tenro::CRect& size) : CControl(size) {}
    Tenro_AttachedWindow(const Tenro_AttachedWindow& other) = default;

    // Opens (true) or closes (false) the panel.
    virtual void setPopupState(bool open) {
        m_open = open;
        setDirty(true);
    }
    virtual bool getPopupState() const { return m_open; }

    bool isTypeOf(const char* s) const override;
    const char* getClassName() const override { return "Tenro_AttachedWindow"; }

protected:
    bool m_open = false;
};
