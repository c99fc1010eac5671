/*
 * Builds the arpeggiator page and swaps its two step groups in and out of view. Both groups are
 * created with the page and live as long as it does, but neither is shown until ShowStepGroup is
 * called. Parameter values reach the hidden group too, so it is up to date when it appears.
 */
#include "pravex/editor/ArpPage.h"

namespace VSTGUI {

CArpStepView::CArpStepView(const CRect& size, CFrame* frame, CControlListener* listener, long firstHoldTag,
                           long firstTransposeTag, long firstVelocityTag, CBitmap*)
    : CParamPage(size, frame, listener, 0)
{
    // Each step is a column 21 units wide, and its three controls take the first tag of their row
    // plus the step index.
    for (int i = 0; i < kSteps; ++i) {
        hold[i] = AddSwitch(firstHoldTag + i, 10053, 2 + 21 * i, 2);
        transpose[i] = AddKnob(firstTransposeTag + i, 10054, 48, 3 + 21 * i, 14);
        transpose[i]->SetDoubleClickReset(true, 0.5f);
        velocity[i] = AddKnob(firstVelocityTag + i, 10055, 127, 3 + 21 * i, 26);
        velocity[i]->SetDoubleClickReset(true, 0.78125f);
    }
}

CArpView::CArpView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap*)
    : CParamPage(size, frame, listener, 10032)
{
    static const char* const kModes[] = {"Up",      "Down",   "Up/Down", "Up/Down2", "Down/Up",
                                         "Down/Up2", "Random", "Ordered", "Step",     "Chord"};
    static const char* const kVelos[] = {"Key", "Hold", "Step", "Step+Key", "Step+Hold"};
    time = AddKnob(11, 10040, 63, 136, 6);
    gate = AddKnob(8, 10040, 63, 186, 6);
    gate->SetDoubleClickReset(true, 0.5f);
    octave = AddKnob(10, 10050, 4, 44, 47);
    octave->SetDragRange(70);
    octave->SetKnobMode(1);
    wrap = AddKnob(13, 10051, 17, 102, 47);
    wrap->SetKnobMode(1);
    mode = AddMenu(9, CRect(46, 4, 126, 18), kModes, 10);
    velo = AddMenu(12, CRect(46, 27, 126, 41), kVelos, 5);
    groupSwitch = AddSwitch(1006, 10052, 168, 63);
    groupSwitch->SetSwitchMode(1);
    copyButton = AddButton(1031, 10056, 205, 63);
    pasteButton = AddButton(1032, 10057, 217, 63);
    const CRect stepRect(58, 74, 228, 112);
    // The tag ranges continue from one group to the next: hold switches use 149 to 156 here and
    // 157 to 164 in the second group.
    steps1to8 = new CArpStepView(stepRect, frame, listener, 149, 165, 181, nullptr);
    steps9to16 = new CArpStepView(stepRect, frame, listener, 157, 173, 189, nullptr);
}

// If no group was ever shown, neither is a child and both are released here.
CArpView::~CArpView()
{
    // The container releases only the group it shows.
    if (!isChild(steps1to8))
        steps1to8->forget();
    if (!isChild(steps9to16))
        steps9to16->forget();
}

void CArpView::ShowStepGroup(float value)
{
    // Passing false keeps the outgoing group alive so that it can be shown again later.
    if (shownGroup == 1)
        removeView(steps1to8, false);
    else if (shownGroup == 2)
        removeView(steps9to16, false);
    if (value >= 0.5f) {
        addView(steps9to16);
        shownGroup = 2;
    } else {
        addView(steps1to8);
        shownGroup = 1;
    }
    setDirty(true);
    if (CFrame* f = liveFrame())
        f->updateDirtyViews();
}

bool CArpView::SetParameterControl(long index, float value)
{
    // The search stops at the first set of controls that accepts the index.
    return CParamPage::SetParameterControl(index, value) || steps1to8->SetParameterControl(index, value) ||
           steps9to16->SetParameterControl(index, value);
}

}  // namespace VSTGUI
