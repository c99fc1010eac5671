/*
 * Implements the editor's knobs and switches on top of the kit's controls, adding value text, wave
 * drawing and a learn menu on right-click. Clicks are filtered here first and what remains goes to
 * the base class, which does the dragging. Values stay normalised floats; truncScaled turns them
 * into the whole numbers that the wave knob and the text knob show. Some texts also depend on
 * plugin state such as the arpeggiator mode or a matrix slot's destination, so the same value can
 * read differently after another control changes.
 */
#include "sarn/editor/SarnKnobs.h"

#include "sarn/editor/QebEditor.h"
#include "sarn/engine/SarnEngine.h"
#include "sarn/engine/SetString.h"
#include "sarn/plugin/VstSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace VSTGUI {

namespace {

// Index 0 is C; the dash keeps natural notes as wide as sharps, so the octave digit lines up.
const char* const kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
const char* const kFingerNames[9] = {"-", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th"};
// Indexed by a matrix amount divided by 4 when the slot's destination is 13. Entry 0 is a
// placeholder, as text() shows "---" for it.
const char* const kFilterModNames[19] = {"",      "LP12",    "LP24",    "LP12b",   "LP24b",    "LP>LP", "BP>LP",
                                         "BS>LP", "HP>LP",   "Comb>LP", "LP+Dist", "LP+Bitc",  "LP+Sat",
                                         "LP+Folw", "LP/BP/HP", "LP/LP", "BP/LP",   "BS/LP",    "HP/LP"};

// trunc(v * n) for a finite v; 0 for NaN.
int truncScaled(float v, double n) {
    const double x = static_cast<double>(v) * n;
    // Infinity gives 0 as well. The clamp then keeps the double inside int range, since casting a
    // larger one would be undefined.
    if (!std::isfinite(x)) return 0;
    return static_cast<int>(std::clamp(x, -1e9, 1e9));
}

}  // namespace

// ---- CMyParamDisplay -------------------------------------------------------------------------------

CMyParamDisplay::CMyParamDisplay(const CRect& size, CBitmap* background, const long style)
    : CParamDisplay(size, background, style) {}

void CMyParamDisplay::setText(const char* text) {
    // A null text becomes an empty one, and anything over 255 characters is cut to fit the buffer.
    std::snprintf(m_text, sizeof m_text, "%s", text ? text : "");
    setDirty(true);
}

void CMyParamDisplay::draw(CDrawContext* context) {
    drawText(context, m_text);
    setDirty(false);
}

// ---- CMeridelKnob ----------------------------------------------------------------------------------

CMeridelKnob::CMeridelKnob(const CRect& size, QebEditor* editor, long tag, long subPixmaps, CCoord heightOfOneImage,
                           CBitmap* background, CMyParamDisplay* display)
    : CAnimKnob(size, editor, tag, subPixmaps, heightOfOneImage, background), m_pDisplay(display), m_pEditor(editor) {}

// The start value comes from the initial patch, indexed by tag; a tag outside the patch parameters
// gets 0 instead of reading past the array.
float CMeridelKnob::getDefaultValue() const {
    return tag >= 0 && tag < kNumPatchParams ? initpatch.param[tag] : 0.0f;
}

// Prepares the shared display on a plain left press, or opens the learn menu on a right press;
// with Control held both are skipped. The base class gets the press in every case, so dragging
// works as usual.
CMouseEventResult CMeridelKnob::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kControl)) {
        if (buttons & kLButton) {
            if (m_pDisplay) {
                // The display is 30 wider than the knob and 16 high, 7 below it: a knob bottom of
                // 500 gives 507 to 523. Past 591 the top is fixed at 592.
                CRect r(size.left - 15, size.bottom + 7, size.right + 15, 0);
                if (size.bottom > 591) r.top = 592;
                r.bottom = r.top + 16;
                m_pDisplay->setViewSize(r);
                // Emptied so that the text of the previously dragged knob doesn't show before the
                // first move.
                m_pDisplay->setText("");
                m_pDisplay->setVisible(true);
            }
        } else if (buttons & kRButton) {
            m_pEditor->popupLearnMenu(this);
        }
    }
    return CAnimKnob::onMouseDown(where, buttons);
}

CMouseEventResult CMeridelKnob::onMouseMoved(CPoint& where, const long& buttons) {
    // The base class must run first, since it changes the value that the text below is made from.
    CMouseEventResult result = CAnimKnob::onMouseMoved(where, buttons);
    if ((buttons & kLButton) && m_pDisplay && m_pDisplay->isVisible()) {
        char text[64] = {};
        SetString(static_cast<int>(tag), text, getValue(), &m_pEditor->plugin()->engine(), sizeof text);
        m_pDisplay->setText(text);
        m_pDisplay->setValue(getValue());
    }
    return result;
}

// Doesn't call the base version, so it must close the edit itself with endEdit. The frame is
// redrawn after the display is hidden, to repaint what it covered.
CMouseEventResult CMeridelKnob::onMouseUp(CPoint& where, const long& buttons) {
    if (m_pDisplay) m_pDisplay->setVisible(false);
    if (CFrame* frame = getFrame()) frame->redraw();
    endEdit();
    return kMouseEventHandled;
}

bool CMeridelKnob::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                           const long& buttons) {
    // Drops the axis and goes to CKnob's wheel handling, so both wheel directions act alike.
    return CKnob::onWheel(where, distance, buttons);
}

// ---- CMacKnob --------------------------------------------------------------------------------------

CMacKnob::CMacKnob(const CRect& size, QebEditor* editor, long tag, long subPixmaps, CCoord heightOfOneImage,
                   CBitmap* background, CMyParamDisplay* display)
    : CAnimKnob(size, editor, tag, subPixmaps, heightOfOneImage, background), m_pDisplay(display), m_pEditor(editor) {}

void CMacKnob::draw(CDrawContext* context) {
    // Value times 128, truncated and held to 0..69: 0.25 selects wave 32, and everything from
    // about 0.54 up selects 69.
    const int w = std::min(std::max(truncScaled(getValue(), 128.0), 0), 69);
    DrawWave(w, 4, context, size, &m_pEditor->plugin()->engine());
    setDirty(false);
}

CMouseEventResult CMacKnob::onMouseDown(CPoint& where, const long& buttons) {
    if ((buttons & kRButton) && !(buttons & kLButton))
        m_pEditor->popupLearnMenu(this);
    return CAnimKnob::onMouseDown(where, buttons);
}

bool CMacKnob::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) {
    return CKnob::onWheel(where, distance, buttons);
}

void DrawWave(int w, int style, CDrawContext* context, const CRect& rect, const SarnEngine* engine) {
    const CColor grey = MakeCColor(200, 200, 200, 255);
    context->setFillColor(grey);
    context->setFrameColor(grey);
    // A null engine or a number outside 1..69 leaves the table null; then only the label is drawn.
    const int16_t* table = (engine && w >= 1 && w <= 69) ? engine->m_pWaveRecords[w][0] : nullptr;
    if (table) {
        // The left 20 units are kept for the number. The check below rules out a division by zero
        // and limits the curve to 99 points.
        const long n = rect.width() - 20;
        if (n > 0 && n < 100) {
            const long step = 2048 / n;
            const long height = rect.bottom - 1 - rect.top;
            CDrawMode keep = context->getDrawMode();
            context->setDrawMode(kAntialias);
            CPoint previous;
            for (long p = 0; p < n; ++p) {
                // Spreads the points over the 2048 samples: with n = 59, point 10 reads sample 347
                // and step is 34.
                const long i = p * 2048 / n;
                long s = table[i];
                // From wave 66 on, each point takes the sample of greatest magnitude in its step,
                // sign kept, so short peaks aren't lost between points. The test against 2048
                // keeps the scan inside the table.
                if (w >= 66) {
                    for (long k = i; k < i + step && k < 2048; ++k)
                        if (std::abs(static_cast<long>(table[k])) > std::abs(s)) s = table[k];
                }
                // Flips the sample, as screen coordinates grow downwards: 32767 lands on top + 1,
                // 0 halfway and -32768 on bottom.
                const CPoint point(rect.left + 20 + p, rect.top + 1 + ((32768 - s) * height) / 65536);
                if (p > 0) context->drawLine(previous, point);
                previous = point;
            }
            // The caller's draw mode is put back, because the context is shared with other
            // drawing.
            context->setDrawMode(keep);
        }
    }
    char text[16];
    if (w < 1)
        std::snprintf(text, sizeof text, "Off");
    else
        std::snprintf(text, sizeof text, "%.02d", w);
    context->setFontColor(grey);
    context->drawString(text, rect, false, w == 0 ? kCenterText : kLeftText);
}

// ---- CMyKnob ---------------------------------------------------------------------------------------

CMyKnob::CMyKnob(const CRect& size, QebEditor* editor, long tag, CBitmap* background, int type, bool learnable)
    : CKnob(size, editor, tag, background, nullptr), m_pEditor(editor), m_nType(type), m_bLearnable(learnable) {}

// A learnable knob's right-click ends here and never starts a drag. A double-click sets the
// middle, which type 0 shows as 0; the listener is told only if the old value differed.
CMouseEventResult CMyKnob::onMouseDown(CPoint& where, const long& buttons) {
    if (m_bLearnable && (buttons & kRButton) && !(buttons & kLButton)) {
        m_pEditor->popupLearnMenu(this);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (buttons & kDoubleClick) {
        setValue(0.5f);
        if (getOldValue() != 0.5f && listener) listener->valueChanged(this);
        if (isDirty()) invalid();
        return kMouseEventHandled;
    }
    return CKnob::onMouseDown(where, buttons);
}

// Builds the label from the knob's type, its value and, for some types, the plugin's current
// state. The buffer starts zeroed, so an unknown type yields an empty string and the appending
// calls find a valid end.
std::string CMyKnob::text() const {
    const float v = getValue();
    const int n = truncScaled(v, 128.0);
    char t[64] = {};
    // Appends a note name counted from 1: 1 is "C-1", 13 is "C-2" and 60 is "B-5". The double
    // remainder keeps the index in 0..11 even for k below 1.
    auto note = [&](int k) {
        std::snprintf(t + std::strlen(t), sizeof t - std::strlen(t), "%s%d", kNoteNames[((k - 1) % 12 + 12) % 12],
                      (k - 1) / 12 + 1);
    };
    switch (m_nType) {
    case 0: {
        // Maps 0..1 to -100..100 around the middle: 0.75 gives 50 and 0.5 gives 0.
        const int a = truncScaled(2.0f * v - 1.0f, 100.0);
        // These 24 tags are the matrix amounts; tag - 160 is the slot whose destination and source
        // decide the wording.
        if (tag >= 160 && tag <= 183) {
            const int k = static_cast<int>(tag) - 160;
            const int dest = m_pEditor->plugin()->modDestShown(k);
            const int source = m_pEditor->plugin()->modSourceShown(k);
            if (dest == 88) {
                // Only the upper side is limited: an amount of 50 reads "+18", while -50 stays
                // "-50".
                const int b = std::min(a, 18);
                std::snprintf(t, sizeof t, b > 0 ? "+%d" : "%d", b);
            } else if (dest == 13) {
                // Four amount steps share a name: 40 gives entry 10, "LP+Dist". From 76 up the
                // index is held at 18, the last entry; amounts below 4 show "---".
                const int m = a >= 76 ? 18 : a / 4;
                std::snprintf(t, sizeof t, "%s", m > 0 ? kFilterModNames[m] : "---");
            } else if (a > 0) {
                std::snprintf(t, sizeof t, "+%d", a);
            } else if (a == 0) {
                // Zero reads "---" when the slot's source is 0, to tell an unused slot from one
                // set to zero.
                std::snprintf(t, sizeof t, "%s", source == 0 ? "---" : "0");
            } else {
                std::snprintf(t, sizeof t, "%d", a);
            }
        } else {
            std::snprintf(t, sizeof t, a > 0 ? "+%d" : "%d", a);
        }
        break;
    }
    // Runs from 8 to 72 voices; 0.5 reads 40.
    case 1: std::snprintf(t, sizeof t, "Voices: %d", truncScaled(v, 64.0) + 8); break;
    // Runs from 1 to 32 steps; 0.5 gives 15 + 1 = 16.
    case 2: std::snprintf(t, sizeof t, "Steps: %d", static_cast<uint8_t>(truncScaled(v, 31.0)) + 1); break;
    case 3: std::snprintf(t, sizeof t, "Bend up: %d", truncScaled(v, 64.0)); break;
    case 4: std::snprintf(t, sizeof t, "Bend down: %d", truncScaled(v, 64.0)); break;
    case 5:
        if (!m_pEditor->plugin()->arpSyncShown()) {
            // Exponential from 0.1 Hz at 0 to 100 Hz at 1, with about 3.2 Hz in the middle.
            std::snprintf(t, sizeof t, "Rate: %.1f Hz", 0.1 * std::pow(1000.0, static_cast<double>(v)));
        } else {
            // The extra 0.001 makes up for float rounding: 0.45f times 20 falls just short of 9
            // and would truncate to 8. The clamp and the offset keep the table index in 3..23.
            const int r = std::clamp(truncScaled(v, 20.001), 0, 20);
            std::snprintf(t, sizeof t, "Rate: %s", arplengths[r + 3].text);
        }
        break;
    case 6: {
        // Centred on 0.5, which reads "+0 %"; the ends are -75 and +75.
        const int s = truncScaled(v, 150.0) - 75;
        std::snprintf(t, sizeof t, s >= 0 ? "Swing: +%d %%" : "Swing: %d %%", s);
        break;
    }
    case 7: {
        const int l = truncScaled(v, 200.0) - 100;
        std::snprintf(t, sizeof t, l >= 0 ? "Length: +%d %%" : "Length: %d %%", l);
        break;
    }
    default:
        // Types 10..41 stand for steps 1..32, so the step number comes from the type and not from
        // the tag.
        if (m_nType >= 10 && m_nType <= 41) {
            const int k = m_nType - 9;
            if (tag >= 256 && tag <= 287) {
                std::snprintf(t, sizeof t, "%.02d: ", k);
                // Truncation means that n reaches 128, the "Tie", only at full value; 1..127 are
                // notes.
                if (n <= 0)
                    std::snprintf(t + std::strlen(t), sizeof t - std::strlen(t), "---");
                else if (n >= 128)
                    std::snprintf(t + std::strlen(t), sizeof t - std::strlen(t), "Tie");
                else
                    note(n);
            } else {
                const int mode = m_pEditor->plugin()->arpModeShown();
                if (mode == 5) {
                    // Sixteen values share each name: n = 40 gives 2, "3rd"; below 16 it is "---",
                    // and 128 gives "9th".
                    const int f = n >= 128 ? 8 : std::clamp(n / 16, 0, 8);
                    std::snprintf(t, sizeof t, "%s", f == 0 ? "---" : kFingerNames[f]);
                } else if (mode == 6) {
                    if (n <= 0)
                        std::snprintf(t, sizeof t, "---");
                    else if (n >= 128)
                        std::snprintf(t, sizeof t, "Tie");
                    else
                        note(n);
                } else if (n <= 0) {
                    std::snprintf(t, sizeof t, "---");
                } else {
                    std::snprintf(t, sizeof t, "%d", n);
                }
            }
        }
        break;
    }
    return t;
}

// Paints only the text, not a background, so whatever lies beneath must already have been drawn.
void CMyKnob::draw(CDrawContext* context) {
    context->setFont(kNormalFontSmall);
    context->setFontColor(kBlackCColor);
    context->drawString(text().c_str(), size, false, m_nType == 0 ? kCenterText : kLeftText);
    setDirty(false);
}

// ---- CMyOnOffButton --------------------------------------------------------------------------------

CMyOnOffButton::CMyOnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background, long style)
    : COnOffButton(size, listener, tag, background, style) {}

CMouseEventResult CMyOnOffButton::onMouseDown(CPoint& where, const long& buttons) {
    if ((buttons & kRButton) && !(buttons & kLButton)) {
        // The listener is only known as the kit's interface; the menu opens just when it really is
        // the editor, and the click is consumed either way.
        if (auto* editor = dynamic_cast<QebEditor*>(listener)) editor->popupLearnMenu(this);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // Only a value of 1 or more counts as on, so a click at 0.99 goes to 1 and not to 0.
    setValue(truncScaled(getValue(), 1.0) != 0 ? 0.0f : 1.0f);
    invalid();
    // The notification sits between beginEdit and endEdit so that a host sees one complete
    // gesture. The style decides whether pending redraws run before or after the listener.
    beginEdit();
    if (style == kPreListenerUpdate) doIdleStuff();
    notifyValueChanged();
    if (style == kPostListenerUpdate) doIdleStuff();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Changes just the drawn rectangle; the mouse area, which the kit holds separately, isn't touched.
void CMyOnOffButton::setViewSize(CRect& rect, bool redraw) {
    size = rect;
    if (redraw) setDirty(true);
}

// ---- CMyVerticalSwitch -----------------------------------------------------------------------------

CMyVerticalSwitch::CMyVerticalSwitch(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                                     CCoord heightOfOneImage, long iMaxPositions, CBitmap* background)
    : CVerticalSwitch(size, listener, tag, subPixmaps, heightOfOneImage, iMaxPositions, background) {}

// Right opens the learn menu, left goes to the kit's switch, and other buttons are reported as not
// handled.
CMouseEventResult CMyVerticalSwitch::onMouseDown(CPoint& where, const long& buttons) {
    if ((buttons & kRButton) && !(buttons & kLButton)) {
        if (auto* editor = dynamic_cast<QebEditor*>(listener)) editor->popupLearnMenu(this);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (buttons & kLButton) return CVerticalSwitch::onMouseDown(where, buttons);
    return kMouseEventNotHandled;
}

// ---- CArpMainMM ------------------------------------------------------------------------------------

CArpMainMM::CArpMainMM(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                       CCoord heightOfOneImage, long iMaxPositions, CBitmap* background)
    : CHorizontalSwitch(size, listener, tag, subPixmaps, heightOfOneImage, iMaxPositions, background) {}

CMouseEventResult CArpMainMM::onMouseMoved(CPoint& where, const long& buttons) {
    if (buttons & kLButton) {
        const CCoord x = where.h - size.left;
        // Picks the tab from the distance to the left edge: x = 100 falls in the second, giving
        // 1/3. The results are evenly spaced though the tabs aren't.
        const float v = x <= 39 ? 0.0f : x <= 137 ? 1.0f / 3.0f : x <= 247 ? 2.0f / 3.0f : 1.0f;
        // Exact comparison works because the same constants were stored; it keeps a drag within
        // one tab from notifying again and again.
        if (v != getValue()) {
            setValue(v);
            notifyValueChanged();
            invalid();
        }
    }
    return kMouseEventHandled;
}

}  // namespace VSTGUI
