#pragma once

#include "vstgui.h"

// The modulation and pitch wheels: a strip of 91 frames of 74 pixels (frame 0 shows the value
// 1), dragged vertically; the pitch wheel springs back to the centre when released. Main
// thread only.
class CKeyboardWheel : public CKnob {
public:
    static constexpr int kFrames = 91;
    static constexpr int kFrameHeight = 74;

    // picture: the wheel strip (the editor keeps it).
    CKeyboardWheel(const CRect& size, CControlListener* listener, long tag, CBitmap* picture, bool pitchWheel);
    ~CKeyboardWheel() override = default;

    void draw(CDrawContext* context) override;
    void update(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    bool isPitchWheel() const { return pitchWheel; }
    // The strip's source offset for a value.
    static CCoord frameOffset(float value);

    CLASS_METHODS(CKeyboardWheel, CKnob)

private:
    CBitmap* strip;
    bool pitchWheel;
};
