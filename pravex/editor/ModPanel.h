// The modulation panel of the Pravex1Demo editor: the two modulation envelopes, the two LFOs and
// the sixteen slots of the modulation matrix (an amount knob and a destination menu each, and a
// source menu for each of the four Misc blocks). Transparent over the frame's picture; main
// thread only.
#pragma once

#include "pravex/editor/Controls.h"

namespace VSTGUI {

class CModulationView : public CViewContainer {
public:
    static constexpr int kSlots = 16;
    static constexpr int kDestinationEntries = 31;
    static constexpr int kSourceEntries = 12;

    CModulationView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);

    // The menus' text style and their entries (group titles start with "-G" and take an index).
    static void FillDestinationMenu(COptionMenu* menu);
    static void FillSourceMenu(COptionMenu* menu);

    // ModEnv 1 Attack, Decay, Sustain, Release; ModEnv 2 Attack, (Decay), (Sustain), Release.
    // The two ModEnv 2 places in brackets hold no control.
    CVSlider* envelopeSliders[8] = {};
    CNoteButton* copyEnv1 = nullptr;
    CNoteButton* copyEnv2 = nullptr;
    CNoteButton* pasteEnv1 = nullptr;
    CNoteButton* pasteEnv2 = nullptr;
    // In the order ModEnv 1 (slots 1, 2), ModEnv 2, LFO 1, LFO 2, Misc 1A, 1B, 2A, 2B.
    CGuiKnob* amounts[kSlots] = {};
    CBitmapMenu* destinations[kSlots] = {};
    CBitmapMenu* sources[4] = {};  // Misc 1A, 1B, 2A, 2B
    CSwitchButton* lfo1Free = nullptr;
    CSwitchButton* lfo2Free = nullptr;
    // LFO 1 Rate, Gain, Offset, Wave; LFO 2 Rate, (Gain: no control), Offset, Wave.
    CGuiKnob* lfoKnobs[8] = {};
};

}  // namespace VSTGUI
