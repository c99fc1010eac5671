// The arpeggiator page of the centre display: mode and velocity menus, time, gate, octave and
// wrap knobs, and the 16-step pattern shown eight steps at a time in two step groups, of which
// exactly one is shown once the editor has chosen. Main thread only.
#pragma once

#include "pravex/editor/EffectPages.h"

namespace VSTGUI {

// Eight steps in three rows: hold switches, transpose and velocity knobs.
class CArpStepView : public CParamPage {
public:
    static constexpr int kSteps = 8;
    CArpStepView(const CRect& size, CFrame* frame, CControlListener* listener, long firstHoldTag,
                 long firstTransposeTag, long firstVelocityTag, CBitmap* background);
    CSwitchButton* hold[kSteps];
    CGuiKnob* transpose[kSteps];
    CGuiKnob* velocity[kSteps];
};

class CArpView : public CParamPage {
public:
    CArpView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
    ~CArpView() override;

    // Below 0.5 shows steps 1-8, else steps 9-16.
    void ShowStepGroup(float value);
    // 0 before the first ShowStepGroup, 1 steps 1-8, 2 steps 9-16.
    int ShownGroup() const { return shownGroup; }
    // Besides its own controls, the values of the steps in both groups.
    bool SetParameterControl(long index, float value);

    CGuiKnob* time;
    CGuiKnob* gate;
    CGuiKnob* octave;
    CGuiKnob* wrap;
    CBitmapMenu* mode;
    CBitmapMenu* velo;
    CSwitchButton* groupSwitch;  // tag 1006
    CNoteButton* copyButton;     // tag 1031
    CNoteButton* pasteButton;    // tag 1032
    CArpStepView* steps1to8;
    CArpStepView* steps9to16;

private:
    int shownGroup = 0;
};

}  // namespace VSTGUI
