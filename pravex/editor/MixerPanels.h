// The small panels around the Pravex1Demo editor's sections: the header strip (polyphony, part
// select, solo, sync, MIDI learn and the voice counter), the mixer (part mix, master volume, level
// meters), the wheels and the portamento controls. Each is transparent over the frame's picture.
// Built and destroyed on the main thread; the meters' values may be stored from any thread.
#pragma once

#include "pravex/editor/Controls.h"

namespace VSTGUI {

class CHeaderView : public CViewContainer {
public:
    CHeaderView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);

    // Shows the oscillator voices in use and the current maximum (main thread: the label texts
    // are not shared with the audio thread).
    void SetVoiceCounts(int used, int available);

    CGuiKnob* polyphony = nullptr;        // 139
    CSwitchButton* partSelect = nullptr;  // 241
    CSwitchButton* solo = nullptr;        // 147
    CSwitchButton* sync = nullptr;        // 148
    CSwitchButton* midiLearn = nullptr;   // tag 1000
    CNoteButton* clearLearn = nullptr;    // tag 1008
    CLabel* usedVoices = nullptr;
    CLabel* maxVoices = nullptr;
};

class CMixerView : public CViewContainer {
public:
    CMixerView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);

    CVSlider* mixA = nullptr;        // 69
    CVSlider* mixB = nullptr;        // 70
    CVSlider* mainVolume = nullptr;  // 68
    CGuiKnob* leftMeter = nullptr;   // tag 1001, shows only
    CGuiKnob* rightMeter = nullptr;  // tag 1002, shows only
};

class CWheelView : public CViewContainer {
public:
    CWheelView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);

    CGuiKnob* pitchBendRange = nullptr;  // 138
    CGuiKnob* pitchBend = nullptr;       // 137, springs back to the middle
    CGuiKnob* modWheel = nullptr;        // 79
};

class CPortaView : public CViewContainer {
public:
    CPortaView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);

    CGuiKnob* portaTime = nullptr;       // 141
    CSwitchButton* portaMode = nullptr;  // 140
    CSwitchButton* monoLegato = nullptr;  // 80
};

}  // namespace VSTGUI
