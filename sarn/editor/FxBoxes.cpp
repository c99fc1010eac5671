// The effect view: six boxes standing edge to edge in effect order, with their knobs and
// on-buttons placed inside them, reordered by dragging one box onto another.
#include "sarn/editor/FxBoxes.h"

#include "sarn/editor/SarnEditorActions.h"
#include "sarn/plugin/VstSynth.h"

#include <cmath>

// The widths add up to 3 x 120 + 3 x 160 = 840, the frame's width, so the row of boxes fills the
// frame in whatever order the effects stand. The boxes end at 480 + 130 = 610, the frame's height.
const FxBoxInfo g_fxBoxInfo[6] = {
    {0, 480, 120, 130, 4, "Distortion"}, {120, 480, 120, 130, 5, "EQ-1"},
    {240, 480, 120, 130, 6, "EQ-2"},     {360, 480, 160, 130, 1, "Phaser/Chorus"},
    {520, 480, 160, 130, 2, "Delay"},    {680, 480, 160, 130, 3, "Reverb"},
};

// In the order of g_fxBoxInfo, since both tables are indexed by the same effect type.
const FxTypeRows g_fxTypeRows[6] = {
    {97, 4, 119}, {101, 5, 120}, {106, 5, 121}, {79, 6, 116}, {85, 6, 117}, {91, 6, 118},
};

namespace {

// The rectangle goes into the editor's table even when the control is not built; a control that
// exists gets the same area for drawing and for the mouse.
void placeControl(SarnEditorActions& editor, int row, const int32_t r[4])
{
    editor.setControlRect(row, r);
    if (CControl* c = editor.control(row)) {
        CRect rect(r[0], r[1], r[2], r[3]);
        c->setViewSize(rect, false);
        c->setMouseableArea(rect);
        c->invalid();
    }
}

} // namespace

// ---- layout and reordering ----

void SarnEditorActions::RebuildFxControls()
{
    // The left edge of the next box. A slot that is skipped adds no width, so the boxes after it
    // close up.
    int32_t x = 0;
    for (int i = 0; i < 6; ++i) {
        const int row = kFxBoxFirstRow + i;
        CControl* box = control(row);
        if (!box)
            continue;
        box->setValue(patchParam(row));
        // The 0.1 absorbs small rounding errors below a whole number: 2.95 becomes 3.05 and gives
        // type 3. A value that is not finite gives -1 and the slot is skipped.
        const float v = box->getValue();
        const int type = std::isfinite(v) ? static_cast<int>(std::floor(v + 0.1f)) : -1;
        if (type < 0 || type > 5)
            continue;
        if (m_plugin)
            m_plugin->setEffectSlotNumber(i, type);
        const FxBoxInfo& info = g_fxBoxInfo[type];
        const int32_t top = info.top;
        CRect rect(x, top, x + info.width, top + info.height);
        box->setViewSize(rect, false);
        box->setMouseableArea(rect);
        box->setBackground(picture(kFxBoxPicture + type));
        box->invalid();

        const FxTypeRows& rows = g_fxTypeRows[type];
        for (int k = 0; k < rows.knobCount; ++k) {
            int32_t l[4];
            layoutRow(rows.firstKnob + k, l);
            // The layout row gives only the offset in the box, so the 35 x 35 size is added here.
            // With the Delay box at x = 520, knob row 85 at (11, 26) becomes 531, 506, 566, 541.
            const int32_t r[4] = {l[0] + x, l[1] + top, l[0] + 35 + x, l[1] + 35 + top};
            placeControl(*this, rows.firstKnob + k, r);
        }
        int32_t l[4];
        layoutRow(rows.onButton, l);
        const int32_t r[4] = {l[0] + x, l[1] + top, l[2] + x, l[3] + top};
        placeControl(*this, rows.onButton, r);
        x += info.width;
    }
}

void SarnEditorActions::SwapFx(long a, long b, bool layout)
{
    CControl* boxA = control(static_cast<int>(a));
    CControl* boxB = control(static_cast<int>(b));
    if (a == b || !boxA || !boxB)
        return;
    // Both values are read before either box is changed, because the first setValue overwrites one
    // of them. Each box then gets its own complete edit, with valueChanged passing the new type
    // on.
    const float va = boxA->getValue();
    const float vb = boxB->getValue();
    boxA->beginEdit();
    boxA->setValue(vb);
    valueChanged(boxA);
    boxA->endEdit();
    boxB->beginEdit();
    boxB->setValue(va);
    valueChanged(boxB);
    boxB->endEdit();
    if (layout)
        RebuildFxControls();
}

void SarnEditorActions::ShiftFx(long from, long to, bool layout)
{
    // The move is made of swaps between neighbours, so the effects between keep their order. From
    // 323 to 326, A B C D becomes B C D A. The swaps skip the layout, which is done once at the
    // end.
    if (from == to)
        return;
    if (from < to)
        for (long s = from; s < to; ++s)
            SwapFx(s, s + 1, false);
    else
        for (long s = from; s > to; --s)
            SwapFx(s, s - 1, false);
    if (layout)
        RebuildFxControls();
}

// ---- CSarnFxBox ----

bool CSarnFxBox::s_bButtonDown = false;
CSarnFxBox* CSarnFxBox::s_pLastEntered = nullptr;

CSarnFxBox::CSarnFxBox(const CRect& size, SarnEditorActions* editor, long tag, CBitmap* background)
    : CControl(size, editor, tag, background), editor(editor)
{
}

CSarnFxBox::~CSarnFxBox()
{
    // The shared pointer does not own the box. A box that goes away in mid-drag must clear it, or
    // the next mouse event would use a deleted box.
    if (s_pLastEntered == this) {
        s_pLastEntered = nullptr;
        s_bButtonDown = false;
    }
}

void CSarnFxBox::setHighlight(bool on)
{
    highlighted = on;
    invalid();
}

void CSarnFxBox::draw(CDrawContext* context)
{
    if (pBackground) {
        CRect r = size;
        if (bTransparencyEnabled)
            pBackground->drawTransparent(context, r, CPoint(0, 0));
        else
            pBackground->draw(context, r, CPoint(0, 0));
    }
    if (highlighted && s_bButtonDown) {
        context->setFrameColor(kRedCColor);
        context->setLineWidth(2);
        context->drawRect(size, kDrawStroked);
        context->setLineWidth(1);
    }
    setDirty(false);
}

CMouseEventResult CSarnFxBox::onMouseDown(CPoint&, const long& buttons)
{
    if (buttons & kRButton)
        return kMouseEventNotHandled;
    // This edit stays open during the drag and is closed by endEdit in onMouseUp.
    beginEdit();
    s_bButtonDown = true;
    highlighted = true;
    // Starting with the source box itself makes a press and release without a move a drop on
    // itself, which changes nothing.
    s_pLastEntered = this;
    invalid();
    doIdleStuff();
    return kMouseEventHandled;
}

CMouseEventResult CSarnFxBox::onMouseMoved(CPoint& where, const long&)
{
    if (!s_bButtonDown || !listener || !editor)
        return kMouseEventHandled;
    for (int i = 0; i < 6; ++i) {
        CControl* c = editor->control(kFxBoxFirstRow + i);
        // The type check makes the cast below valid.
        if (!c || !c->isTypeOf("CSarnFxBox"))
            continue;
        auto* box = static_cast<CSarnFxBox*>(c);
        if (s_pLastEntered && box->getTag() == s_pLastEntered->getTag())
            continue;
        // Nothing is reset when the mouse is over no box, so the box entered last stays
        // highlighted and remains the target.
        if (box->hitTest(where)) {
            if (s_pLastEntered)
                s_pLastEntered->setHighlight(false);
            box->setHighlight(true);
            s_pLastEntered = box;
        }
    }
    return kMouseEventHandled;
}

CMouseEventResult CSarnFxBox::onMouseUp(CPoint&, const long& buttons)
{
    long source = -1, target = -1;
    if (s_pLastEntered && s_pLastEntered != this) {
        source = tag;
        target = s_pLastEntered->getTag();
        s_pLastEntered->setHighlight(false);
    }
    // The drag state is cleared and this box's edit closed before the effects move, because SwapFx
    // opens new edits on the same boxes.
    s_pLastEntered = nullptr;
    s_bButtonDown = false;
    setHighlight(false);
    endEdit();
    if (source >= 0 && target >= 0 && editor) {
        if (buttons & kShift)
            editor->SwapFx(source, target, true);
        else
            editor->ShiftFx(source, target, true);
    }
    return kMouseEventHandled;
}
