// The panels of the Pravex1Demo editor. Each is a transparent container at its place in the
// frame; the frame's background picture draws the panels' frames and titles. The centre display
// carries the program controls (bank buttons, program minus and plus, preset and options menus)
// and the status line; the header carries the part-select switch.
#pragma once

#include "vstgui.h"

#include "pravex/editor/CentreDisplay.h"
#include "pravex/editor/KeyboardView.h"

#include <atomic>

namespace VSTGUI {

class CSynthEditor;

class CPanelView : public CViewContainer {
public:
    CPanelView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);

protected:
    CControlListener* listener;
};

class COscAView : public CPanelView {
    using CPanelView::CPanelView;
};
class COscBView : public CPanelView {
    using CPanelView::CPanelView;
};
class CFilterAView : public CPanelView {
    using CPanelView::CPanelView;
};
class CFilterBView : public CPanelView {
    using CPanelView::CPanelView;
};
class CPortaView : public CPanelView {
    using CPanelView::CPanelView;
};
class CMixerView : public CPanelView {
    using CPanelView::CPanelView;
};
class CModulationView : public CPanelView {
    using CPanelView::CPanelView;
};
class CWheelView : public CPanelView {
    using CPanelView::CPanelView;
};

class CHeaderView : public CPanelView {
public:
    CHeaderView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
    ~CHeaderView() override;
    void SetVoiceCounts(int used, int available);

    COnOffButton* partSelect = nullptr;  // parameter 241
    COnOffButton* midiLearn = nullptr;   // tag 1000
    CKickButton* clearLearn = nullptr;   // tag 1008
    CTextLabel* voices = nullptr;
};

}  // namespace VSTGUI
