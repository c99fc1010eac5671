// The editor's own knobs and switches: the picture knob with its value display, the wave knob
// that draws the selected wavetable, the text knob, the learnable on/off button and vertical
// switch, and the pane switch of the centre display. Main thread only (values may be stored by
// the audio thread through the kit's setValue).
#pragma once

#include "vstcontrols.h"

#include <string>

class SarnEngine;

namespace VSTGUI {

class QebEditor;

// The small text display that follows the knob being dragged.
class CMyParamDisplay : public CParamDisplay {
public:
    CMyParamDisplay(const CRect& size, CBitmap* background = nullptr, const long style = 0);
    ~CMyParamDisplay() override = default;
    void draw(CDrawContext* context) override;
    void setText(const char* text);
    const char* getText() const { return m_text; }

private:
    char m_text[256] = {};
};

// A knob drawn from a strip of pictures; the left drag shows the parameter's value text.
class CMeridelKnob : public CAnimKnob {
public:
    CMeridelKnob(const CRect& size, QebEditor* editor, long tag, long subPixmaps, CCoord heightOfOneImage,
                 CBitmap* background, CMyParamDisplay* display);
    ~CMeridelKnob() override = default;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    using CAnimKnob::onWheel;
    float getDefaultValue() const override;

protected:
    CMyParamDisplay* m_pDisplay;
    QebEditor* m_pEditor;
};

// The oscillators' wave knob: draws the wave it selects (0 = off, 1..69).
class CMacKnob : public CAnimKnob {
public:
    CMacKnob(const CRect& size, QebEditor* editor, long tag, long subPixmaps, CCoord heightOfOneImage,
             CBitmap* background, CMyParamDisplay* display);
    ~CMacKnob() override = default;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    using CAnimKnob::onWheel;
    bool isDirty() const override { return CControl::isDirty(); }

protected:
    CMyParamDisplay* m_pDisplay;
    QebEditor* m_pEditor;
};

// Draws wave w (1..69) of the engine's tables into rect, with its number; "Off" for 0.
void DrawWave(int w, int style, CDrawContext* context, const CRect& rect, const SarnEngine* engine);

// A knob shown as a word: matrix amounts, polyphony, steps, bends, arpeggiator settings.
class CMyKnob : public CKnob {
public:
    CMyKnob(const CRect& size, QebEditor* editor, long tag, CBitmap* background, int type, bool learnable = false);
    ~CMyKnob() override = default;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    // The text the knob shows for its value.
    std::string text() const;
    int type() const { return m_nType; }

    CLASS_METHODS(CMyKnob, CKnob)

protected:
    QebEditor* m_pEditor;
    int m_nType;
    bool m_bLearnable;
};

class CMyOnOffButton : public COnOffButton {
public:
    CMyOnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                   long style = kPreListenerUpdate);
    ~CMyOnOffButton() override = default;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    void setViewSize(CRect& rect, bool invalid = true) override;
};

class CMyVerticalSwitch : public CVerticalSwitch {
public:
    CMyVerticalSwitch(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                      CCoord heightOfOneImage, long iMaxPositions, CBitmap* background);
    ~CMyVerticalSwitch() override = default;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
};

// The centre display's pane switch: four tabs of unequal width.
class CArpMainMM : public CHorizontalSwitch {
public:
    CArpMainMM(const CRect& size, CControlListener* listener, long tag, long subPixmaps, CCoord heightOfOneImage,
               long iMaxPositions, CBitmap* background);
    ~CArpMainMM() override = default;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;

    CLASS_METHODS(CArpMainMM, CHorizontalSwitch)
};

}  // namespace VSTGUI
