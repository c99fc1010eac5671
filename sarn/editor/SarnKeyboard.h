// The keyboard view's controls: the five-octave on-screen keyboard and the two wheels.
// Main thread only (the keys' flags may be stored by the audio thread).
#pragma once

#include "vstcontrols.h"

namespace VSTGUI {

class QebEditor;

class CKeyboardCtrl : public CKnob {
public:
    CKeyboardCtrl(const CRect& size, QebEditor* editor, long tag);
    ~CKeyboardCtrl() override = default;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override { return kMouseEventHandled; }
    void update(CDrawContext* context) override;

protected:
    QebEditor* m_pEditor;
    int m_nPressedKey = -1;
    int m_nVelocity = 0;
};

class CKeyboardWheel : public CKnob {
public:
    CKeyboardWheel(const CRect& size, QebEditor* editor, long tag, bool pitchWheel);
    ~CKeyboardWheel() override = default;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    void update(CDrawContext* context) override;
    bool isPitchWheel() const { return m_bPitchWheel; }

protected:
    QebEditor* m_pEditor;
    bool m_bPitchWheel;
};

}  // namespace VSTGUI
