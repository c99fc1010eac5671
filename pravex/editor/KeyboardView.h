// One octave of the editor's on-screen keyboard: twelve keys that play their notes on the
// instrument through its play-note property and show the notes the instrument reports as held.
#pragma once

#include "pravex/editor/Controls.h"

#include <cstdint>

namespace VSTGUI {

class CSynthEditor;

class CKeyboardView : public CViewContainer, CControlListener {
public:
    static constexpr int kKeys = 12;

    // The keys sit at fixed places in a panel of 131 x 79 pixels; black keys are added after
    // the white ones so that they take the clicks where the two overlap.
    CKeyboardView(const CRect& size, CFrame* frame, CSynthEditor* editor);

    // Main thread, once after construction: the octave of the panel's first key (note C).
    void SetOctave(int octave) { this->octave = octave; }
    int GetOctave() const { return octave; }

    // Any thread: shows a note as sounding or silent when it lies in this panel's octave.
    void LightKey(int note, bool on);

    void onIdle() override {}
    // Called by a key on press and on release (main thread).
    void valueChanged(CControl* key) override;

    // The packed MIDI word of a key at a value: note on with a velocity from the value while it
    // is not 0, else note off.
    static uint32_t NoteWord(int note, float value);

    CNoteButton* Key(int k) const { return k >= 0 && k < kKeys ? keys[k] : nullptr; }

private:
    CNoteButton* keys[kKeys] = {};
    CSynthEditor* editor;
    int octave = 0;
};

}  // namespace VSTGUI
