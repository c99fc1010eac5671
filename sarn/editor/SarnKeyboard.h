#pragma once

#include "vstgui.h"

class SarnEditorActions;

// The on-screen keyboard: five octaves from MIDI note 24. A click plays the key under the
// pointer with a velocity that grows downward along the key; the keys held (by the mouse or by
// MIDI) are drawn pressed. Main thread only.
class CKeyboardCtrl : public CKnob {
public:
    CKeyboardCtrl(const CRect& size, SarnEditorActions* editor, long tag);
    ~CKeyboardCtrl() override = default;

    void draw(CDrawContext* context) override;
    void update(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint&, const float&, const long&) override { return false; }
    using CKnob::onWheel;

    // The key (0..59) under a point (frame coordinates); stores the velocity it gives.
    int getHoverKey(const CPoint& where);
    int velocity() const { return m_nVelocity; }
    int pressedKey() const { return m_nPressedKey; }

    CLASS_METHODS(CKeyboardCtrl, CKnob)

private:
    void octave(CDrawContext* context, int o);

    int m_nPressedKey = -1;
    int m_nVelocity = 0;
    SarnEditorActions* editor;
};
