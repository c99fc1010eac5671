// The centre display of the editor: preset menu, program arrows and rename box, bank buttons,
// options menu, the status line, and eight effect tabs with their on/off switches that choose
// the page shown in its right part (arpeggiator, seven effects, about). It reports page and bank
// choices to the editor through two hidden controls and leaves every change of the instrument
// to the editor. Main thread only, except SetFxPage and SelectBank (see the editor's messages).
#pragma once

#include "pravex/editor/ArpPage.h"

namespace VSTGUI {

class CDisplayView : public CViewContainer, public CControlListener {
public:
    static constexpr int kPages = 9;
    static constexpr int kAboutPage = 8;

    CDisplayView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
    ~CDisplayView() override;

    // Shows page 0..8 and lights its tab.
    void SetFxPage(int page);
    // Lights bank button 0..3.
    void SelectBank(int bank);
    int GetFxPage() const { return currentPage; }
    int GetBank() const { return currentBank; }

    // The arpeggiator page's step groups, and the value of its step-group switch.
    void ShowStepGroup(float value) { arpeggiator->ShowStepGroup(value); }
    float GetStepGroup() const { return arpeggiator->groupSwitch->getValue(); }

    // Shows a parameter value on the display's switches or on any page (shown or not); menus
    // take their item index. False when none of them holds the parameter.
    bool SetParameterControl(long index, float value);

    // The status line: 0 name, 1 "=", 2 value, 3 unit.
    CLabel* StatusLabel(int i) const;

    void valueChanged(CControl* control) override;
    void notify(CView* sender, const char* message) override;
    void onIdle() override {}

    COnOffButton* pageForwarder;  // tag 1005, value = page; never attached
    COnOffButton* bankForwarder;  // tag 1007, value = bank; never attached
    CTabBarButton* tabs[kPages];
    CViewContainer* pages[kPages];
    CTabBarButton* bankButtons[4];
    CControlListener* editor;

    CArpView* arpeggiator;
    CDistView* distortion;
    CPhaserView* phaser;
    CChorusView* chorus;
    CEQView* eq;
    CDelayView* delay;
    CReverbView* reverb;
    CCompView* compressor;
    CAboutView* about;

    CLabel* nameLabel;
    CLabel* equalsLabel;
    CLabel* valueLabel;
    CLabel* unitLabel;
    CBitmapMenu* presetMenu;     // tag 1035
    CSwitchButton* renameSwitch;  // tag 15
    CTextEdit* nameEdit;          // tag 1036, attached while renaming
    CBitmapMenu* optionsMenu;     // tag 1037
    CSwitchButton* fxSwitches[8];
    CNoteButton* copyButton;      // tag 1009
    CNoteButton* pasteButton;     // tag 1010
    CNoteButton* programDown;     // tag 1033
    CNoteButton* programUp;       // tag 1034

private:
    int currentPage = -1;
    int currentBank = -1;
};

}  // namespace VSTGUI
