// The panels of the Pravex1Demo editor. Each is a transparent container at its place in the
// frame; the frame's background picture draws the panels' frames and titles. The centre display
// carries the program controls (bank buttons, program minus and plus, preset and options menus)
// and the status line. The section panels (oscillators, filters, modulation, header, mixer,
// wheels, portamento) have files of their own.
#pragma once

#include "vstgui.h"

#include "pravex/editor/FilterPanels.h"
#include "pravex/editor/MixerPanels.h"
#include "pravex/editor/ModPanel.h"
#include "pravex/editor/OscPanels.h"

#include <atomic>

namespace VSTGUI {

class CSynthEditor;

class CPanelView : public CViewContainer {
public:
    CPanelView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);

protected:
    CControlListener* listener;
};

class CFilterCtlView : public CPanelView {
    using CPanelView::CPanelView;
};

class CKeyboardView : public CViewContainer {
public:
    CKeyboardView(const CRect& size, CFrame* frame, CSynthEditor* editor);
    void SetOctave(int octave) { this->octave = octave; }
    int GetOctave() const { return octave; }
    void LightKey(int note, bool on);
    bool IsLit(int note) const;
    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect&) override { draw(context); }

private:
    int octave = 3;
    bool lit[12] = {};
    CSynthEditor* editor;
};

class CDisplayView : public CPanelView, public CControlListener {
public:
    // Tags of the display's own controls that it turns into commands for the editor.
    enum { kTagBankButton = 2000 };

    CDisplayView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
    ~CDisplayView() override;

    void SetFxPage(int page) { fxPage = page; }
    int GetFxPage() const { return fxPage; }
    void SelectBank(int bank);
    int GetBank() const { return bank; }
    void ShowStepGroup(float value) { stepGroup = value; }
    float GetStepGroup() const { return stepGroup; }

    void valueChanged(CControl* control) override;

    COptionMenu* presetMenu = nullptr;   // tag 1035
    COptionMenu* optionsMenu = nullptr;  // tag 1037
    CKickButton* programMinus = nullptr;  // tag 1033
    CKickButton* programPlus = nullptr;   // tag 1034
    COnOffButton* bankButtons[4] = {};
    CTextLabel* status[4] = {};

private:
    COnOffButton* bankForwarder = nullptr;  // tag 1007, value = bank; never attached
    int fxPage = 0;
    int bank = -1;
    float stepGroup = 0;
};

}  // namespace VSTGUI
