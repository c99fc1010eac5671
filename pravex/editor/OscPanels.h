// The oscillator panels of the Pravex1Demo editor: two oscillators and the amplitude envelope of
// one part in the strip across the top. Part A's panel is transparent over the frame's picture;
// part B's carries its own picture (bitmap 10019). The editor shows one of them at a time.
// Main thread only.
#pragma once

#include "pravex/editor/Controls.h"

namespace VSTGUI {

// The layout both panels share; they differ in their tags and their background.
class COscPanel : public CViewContainer {
public:
    // The controls of one oscillator, in the order the editor reads them.
    struct Oscillator {
        CGuiKnob* volume = nullptr;
        CGuiKnob* phase = nullptr;
        CGuiKnob* detune = nullptr;
        CGuiKnob* stereo = nullptr;
        CGuiKnob* pan = nullptr;
        CSwitchButton* invert = nullptr;
        CSwitchButton* retrig = nullptr;
        CGuiKnob* fine = nullptr;
        CGuiKnob* note = nullptr;
        CGuiKnob* octave = nullptr;
        CGuiKnob* wave = nullptr;
        CGuiKnob* voices = nullptr;
    };

    Oscillator osc1;
    CVSlider* attack = nullptr;
    CVSlider* decay = nullptr;
    CVSlider* sustain = nullptr;
    CVSlider* release = nullptr;
    Oscillator osc2;
    CNoteButton* copyOsc1 = nullptr;
    CNoteButton* copyOsc2 = nullptr;
    CNoteButton* copyEnvelope = nullptr;
    CNoteButton* pasteOsc1 = nullptr;
    CNoteButton* pasteOsc2 = nullptr;
    CNoteButton* pasteEnvelope = nullptr;

protected:
    // part 0 builds part A's tags, 1 part B's.
    COscPanel(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background, int part);
};

class COscAView : public COscPanel {
public:
    COscAView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
};

class COscBView : public COscPanel {
public:
    COscBView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);
};

}  // namespace VSTGUI
