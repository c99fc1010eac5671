// The filter panels of the Pravex1Demo editor, below the oscillator panels: filter A's panel is
// transparent over the frame's picture, filter B's carries its own (bitmap 10020). The editor
// shows the panel of the selected part. Main thread only.
#pragma once

#include "pravex/editor/Controls.h"

namespace VSTGUI {

class CFilterPanel : public CViewContainer {
public:
    CGuiKnob* cutoff = nullptr;
    CGuiKnob* reso = nullptr;
    CGuiKnob* drive = nullptr;
    CGuiKnob* input = nullptr;
    CGuiKnob* type = nullptr;
    CSwitchButton* dB = nullptr;
    CGuiKnob* inputPicture = nullptr;  // shows the routing; takes no mouse
    CNoteButton* copyArrow = nullptr;
    CNoteButton* pasteArrow = nullptr;

protected:
    // part 0 builds filter A's tags and pictures, 1 filter B's.
    CFilterPanel(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background, int part);
};

class CFilterAView : public CFilterPanel {
public:
    CFilterAView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
};

class CFilterBView : public CFilterPanel {
public:
    CFilterBView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
};

}  // namespace VSTGUI
