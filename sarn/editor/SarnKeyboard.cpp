/*
 * Gives the editor its on-screen keyboard and wheel controls, and the two editor calls that play a
 * key. The keyboard control paints nothing itself and answers presses as handled. A wheel leaves
 * dragging to CKnob and only picks its picture from the value. KeyAttack and KeyRelease record the
 * key's state in per-key atomic flags, pass a note to the plugin, then invalidate control 347 if
 * it exists.
 */
#include "sarn/editor/SarnKeyboard.h"

#include "sarn/editor/QebEditor.h"

#include "sarn/plugin/VstSynth.h"

#include <cmath>

namespace VSTGUI {

CKeyboardCtrl::CKeyboardCtrl(const CRect& size, QebEditor* editor, long tag)
    : CKnob(size, editor, tag, nullptr, nullptr), m_pEditor(editor) {}

void CKeyboardCtrl::draw(CDrawContext*) { setDirty(false); }

void CKeyboardCtrl::update(CDrawContext* context) { draw(context); }

CMouseEventResult CKeyboardCtrl::onMouseDown(CPoint&, const long&) { return kMouseEventHandled; }

CMouseEventResult CKeyboardCtrl::onMouseUp(CPoint&, const long&) { return kMouseEventHandled; }

CKeyboardWheel::CKeyboardWheel(const CRect& size, QebEditor* editor, long tag, bool pitchWheel)
    : CKnob(size, editor, tag, nullptr, nullptr), m_pEditor(editor), m_bPitchWheel(pitchWheel) {}

void CKeyboardWheel::draw(CDrawContext* context) {
    if (CBitmap* strip = m_pEditor->bitmap(121)) {
        const float v = getValue();
        // The strip runs backwards: value 1 gives frame 0, 0.5 gives frame 45 (offset 3330) and 0
        // gives frame 90. NaN and infinities also land on 90, so the cast stays defined.
        const long frame = 90 - static_cast<long>(std::isfinite(v) ? std::fmin(std::fmax(v, 0.f), 1.f) * 90.f : 0.f);
        CRect r = size;
        strip->draw(context, r, CPoint(0, frame * 74));
    }
    setDirty(false);
}

void CKeyboardWheel::update(CDrawContext* context) { draw(context); }

CMouseEventResult CKeyboardWheel::onMouseDown(CPoint& where, const long& buttons) {
    return CKnob::onMouseDown(where, buttons);
}

CMouseEventResult CKeyboardWheel::onMouseUp(CPoint& where, const long& buttons) {
    return CKnob::onMouseUp(where, buttons);
}

}  // namespace VSTGUI

namespace VSTGUI {

void QebEditor::KeyAttack(int key, int velocity) {
    if (key < 0 || key >= 60) return;
    m_bHeld[key].store(true, std::memory_order_relaxed);
    m_bRedraw[key].store(true, std::memory_order_relaxed);
    // Keys 0..59 become notes 24..83; the range check above also guards the flag arrays.
    m_pPlugin->AddLiveNote(0x90, key + 24, 0, velocity);
    if (CControl* c = m_pControls[347]) c->invalid();
}

void QebEditor::KeyRelease(int key) {
    if (key < 0 || key >= 60) return;
    m_bHeld[key].store(false, std::memory_order_relaxed);
    m_bRedraw[key].store(true, std::memory_order_relaxed);
    m_pPlugin->AddLiveNote(0x80, key + 24, 0, 64);
    if (CControl* c = m_pControls[347]) c->invalid();
}

}  // namespace VSTGUI
