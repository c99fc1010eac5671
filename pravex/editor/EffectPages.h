// The pages of the centre display that edit one effect each, the about page, and the editor's
// filter-control panel. Each is a container of controls whose listener is the editor and whose
// tag is the parameter they edit (or an editor command); the editor pushes parameter values into
// them through SetParameterControl, whether the page is shown or not. Main thread only.
#pragma once

#include "pravex/editor/Controls.h"

namespace VSTGUI {

// A container of parameter controls at fixed places, over its own background picture (or none).
class CParamPage : public CViewContainer {
public:
    static constexpr int kNumParameters = 243;

    // backgroundId 0: no picture of its own (the frame's background shows through).
    CParamPage(const CRect& size, CFrame* frame, CControlListener* listener, long backgroundId);

    // Shows value on the control of parameter index (menus take their item index); false when
    // this page holds no control of that parameter.
    bool SetParameterControl(long index, float value);
    CControl* ControlOf(long index) const;

protected:
    // Builders: the control's rectangle is the bitmap's width by one frame of its height.
    CGuiKnob* AddKnob(long tag, long bitmapId, int frames, CCoord left, CCoord top);
    CSwitchButton* AddSwitch(long tag, long bitmapId, CCoord left, CCoord top);
    CNoteButton* AddButton(long tag, long bitmapId, CCoord left, CCoord top);
    // A menu of the page's look: shadowed small text, centred, transparent.
    CBitmapMenu* AddMenu(long tag, const CRect& rect, const char* const* entries, int count);
    // Keeps a parameter control for SetParameterControl (tags outside 0..242 are ignored).
    void Register(CControl* control);

    CControlListener* listener;

private:
    CControl* byParameter[kNumParameters] = {};
};

class CDistView : public CParamPage {
public:
    CDistView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
    CGuiKnob* amount;
    CGuiKnob* dryWet;
    CBitmapMenu* type;
};

class CPhaserView : public CParamPage {
public:
    CPhaserView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
    CGuiKnob* centerFreq;
    CGuiKnob* spread;
    CGuiKnob* lrOffset;
    CGuiKnob* width;
    CGuiKnob* lfoRate;
    CGuiKnob* lfoGain;
    CGuiKnob* feedback;
    CGuiKnob* dryWet;
};

class CChorusView : public CParamPage {
public:
    CChorusView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
    CGuiKnob* delay;
    CGuiKnob* rate;
    CGuiKnob* depth;
    CGuiKnob* feedback;
    CGuiKnob* width;
    CGuiKnob* dryWet;
    CSwitchButton* mode;
};

class CEQView : public CParamPage {
public:
    CEQView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
    CGuiKnob* bass;
    CGuiKnob* bassFreq;
    CGuiKnob* treble;
    CGuiKnob* trebleFreq;
    CSwitchButton* mode;
};

class CDelayView : public CParamPage {
public:
    CDelayView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
    CGuiKnob* timeLeft;
    CGuiKnob* timeRight;
    CGuiKnob* lowCut;
    CGuiKnob* highCut;
    CGuiKnob* smear;
    CGuiKnob* spread;
    CGuiKnob* feedback;
    CGuiKnob* width;
    CGuiKnob* dryWet;
    CSwitchButton* pingPong;
};

class CReverbView : public CParamPage {
public:
    CReverbView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
    CGuiKnob* predelay;
    CGuiKnob* damp;
    CGuiKnob* roomSize;
    CGuiKnob* width;
    CGuiKnob* dryWet;
};

class CCompView : public CParamPage {
public:
    CCompView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
    CGuiKnob* ratio;
    CGuiKnob* threshold;
    CGuiKnob* attack;
    CGuiKnob* release;
};

class CAboutView : public CParamPage {
public:
    CAboutView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
    CNoteButton* webLink;  // tag 1038
};

// The controls that act on both filters; placed by the editor at (30, 257)-(245, 349).
class CFilterCtlView : public CParamPage {
public:
    CFilterCtlView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
    CGuiKnob* cutoff;
    CGuiKnob* reso;
    CGuiKnob* keyTrack;
    CSwitchButton* warmDrive;
};

}  // namespace VSTGUI
