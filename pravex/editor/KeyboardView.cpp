/*
 * Lays out twelve keys, turns presses and releases into MIDI words for the editor, and lights keys
 * for notes from outside. A key's tag is its semitone from 0 to 11; adding 12 times the octave
 * gives the note, and LightKey reverses that.
 */
#include "pravex/editor/KeyboardView.h"

#include "pravex/editor/CSynthEditor.h"
#include "pravex/shell/instrument/EditorLink.h"

namespace VSTGUI {

namespace {

struct KeyPlace {
    int key;
    long bitmap;
    int left;
};

// In the order the keys are added: white keys first, then black keys on top.
constexpr KeyPlace kPlaces[CKeyboardView::kKeys] = {
    {0, 10042, 0},   {5, 10042, 56},  {2, 10043, 19},  {7, 10044, 75},  {9, 10045, 94},   {4, 10046, 37},
    {11, 10046, 112}, {1, 10041, 10}, {3, 10041, 33}, {6, 10041, 66}, {8, 10041, 87}, {10, 10041, 107},
};

}  // namespace

CKeyboardView::CKeyboardView(const CRect& size, CFrame* frame, CSynthEditor* editor)
    : CViewContainer(size, frame, nullptr), editor(editor)
{
    setTransparency(true);
    for (const KeyPlace& place : kPlaces) {
        CBitmap* bitmap = new CBitmap(place.bitmap);
        const CCoord w = bitmap->getWidth(), h = bitmap->getHeight() / 2;
        CNoteButton* key = new CNoteButton(CRect(place.left, 0, place.left + w, h), this, place.key, h, bitmap,
                                           CPoint(0, 0));
        bitmap->forget();
        key->SetClickVelocity(true);
        // Indexed by semitone, not by the order of adding, so LightKey can look a key up directly.
        keys[place.key] = key;
        addView(key);
    }
}

// The status sits in the lowest byte, then note, then velocity. Note 60 at 0.5 gives velocity 64
// and the word 0x403C90; at 0 it gives 0x3C80.
uint32_t CKeyboardView::NoteWord(int note, float value)
{
    uint32_t word = static_cast<uint32_t>(note & 0xFF) << 8;
    if (value != 0)
        word += (static_cast<uint32_t>(static_cast<int>(127 * value + 0.5f)) << 16) + 0x90;
    else
        word += 0x80;
    return word;
}

void CKeyboardView::valueChanged(CControl* key)
{
    const uint32_t data[2] = {0, NoteWord(12 * octave + static_cast<int>(key->getTag()), key->getValue())};
    if (editor)
        editor->SetPluginProperty(OSTDIG::kPropPlayNote, data, sizeof data);
}

void CKeyboardView::LightKey(int note, bool on)
{
    // In octave 5, note 64 is key 4, while 72 gives 12 and is ignored.
    const int k = note - 12 * octave;
    if (k < 0 || k >= kKeys)
        return;
    keys[k]->setValue(on ? 1.f : 0.f);
    keys[k]->setDirty(true);
}

}  // namespace VSTGUI
