/*
 * Creates knobs, buttons and faders whose rectangles come from their bitmaps, and sets values by
 * tag. Each Add function builds the control, hands it to the panel, which then owns it, and
 * returns a borrowed pointer for further set-up. SetTaggedControls later finds such controls
 * through the panel's child list, so it needs no table of them.
 */
#include "pravex/editor/PanelKit.h"

namespace VSTGUI {
namespace panelkit {

namespace {

CCoord FrameHeight(CBitmap* bitmap, int frames)
{
    // A null bitmap or a frame count of 0 or less gives height 0, which avoids a division by zero
    // and leaves an empty rectangle.
    return bitmap && frames > 0 ? bitmap->getHeight() / frames : 0;
}

CCoord Width(CBitmap* bitmap) { return bitmap ? bitmap->getWidth() : 0; }

}  // namespace

CGuiKnob* AddKnob(CViewContainer* panel, CControlListener* listener, long tag, CBitmap* bitmap, int frames,
                  CCoord x, CCoord y)
{
    const CRect r(x, y, x + Width(bitmap), y + FrameHeight(bitmap, frames));
    CGuiKnob* knob = new CGuiKnob(r, listener, tag, bitmap, CPoint(0, 0));
    panel->addView(knob);
    return knob;
}

CSwitchButton* AddSwitch(CViewContainer* panel, CControlListener* listener, long tag, CBitmap* bitmap, CCoord x,
                         CCoord y)
{
    const CCoord h = FrameHeight(bitmap, 2);
    CSwitchButton* button =
        new CSwitchButton(CRect(x, y, x + Width(bitmap), y + h), listener, tag, static_cast<long>(h), bitmap,
                          CPoint(0, 0));
    panel->addView(button);
    return button;
}

CNoteButton* AddNoteButton(CViewContainer* panel, CControlListener* listener, long tag, CBitmap* bitmap, CCoord x,
                           CCoord y)
{
    const CCoord h = FrameHeight(bitmap, 2);
    CNoteButton* button = new CNoteButton(CRect(x, y, x + Width(bitmap), y + h), listener, tag,
                                          static_cast<long>(h), bitmap, CPoint(0, 0));
    panel->addView(button);
    return button;
}

CVSlider* AddFader(CViewContainer* panel, CControlListener* listener, long tag, CBitmap* handle, CCoord x,
                   CCoord top, CCoord height)
{
    const CCoord handleHeight = handle ? handle->getHeight() : 0;
    const long minPos = static_cast<long>(top);
    // In panel coordinates: top 29 and height 79 with a 20-pixel handle give 29 + 79 - 1 - 20 = 87
    // as the lowest position.
    const long maxPos = static_cast<long>(top + height - 1 - handleHeight);
    CVSlider* slider = new CVSlider(CRect(x, top, x + Width(handle), top + height), listener, tag, minPos, maxPos,
                                    handle, nullptr, CPoint(0, 0), kBottom);
    slider->setTransparency(true);
    slider->setFreeClick(false);
    panel->addView(slider);
    return slider;
}

void SetTaggedControls(CViewContainer* panel, long tag, float value)
{
    if (!panel)
        return;
    for (long i = 0, n = panel->getNbViews(); i < n; ++i) {
        CView* view = panel->getView(i);
        if (view && view->isTypeOf("CControl")) {
            CControl* control = static_cast<CControl*>(view);
            // The search goes on after a match, since several controls may carry one tag. Controls
            // inside nested containers are not reached.
            if (control->getTag() == tag)
                control->setValue(value);
        }
    }
}

}  // namespace panelkit
}  // namespace VSTGUI
