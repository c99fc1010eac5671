// What the section panels of the Pravex1Demo editor share: controls sized by their pictures
// (as wide as the bitmap, as tall as one of its frames) and added to the panel as they are made,
// and the editor's way of setting every control of a parameter. Main thread only.
#pragma once

#include "pravex/editor/Controls.h"

namespace VSTGUI {
namespace panelkit {

// A knob of `frames` frames at (x, y) of the panel.
CGuiKnob* AddKnob(CViewContainer* panel, CControlListener* listener, long tag, CBitmap* bitmap, int frames,
                  CCoord x, CCoord y);
// Two-frame buttons: the frame is half the bitmap's height.
CSwitchButton* AddSwitch(CViewContainer* panel, CControlListener* listener, long tag, CBitmap* bitmap, CCoord x,
                         CCoord y);
CNoteButton* AddNoteButton(CViewContainer* panel, CControlListener* listener, long tag, CBitmap* bitmap, CCoord x,
                           CCoord y);
// A fader of `height` pixels from `top`: its handle's top runs from `top` (value 1) to
// top + height - 1 - the handle's height (value 0); drawn over the panel's own picture, and a
// click beside the handle does not move it.
CVSlider* AddFader(CViewContainer* panel, CControlListener* listener, long tag, CBitmap* handle, CCoord x,
                   CCoord top, CCoord height);

// Sets every control of the panel whose tag is `tag` to `value` (stored; drawn at the next idle).
void SetTaggedControls(CViewContainer* panel, long tag, float value);

}  // namespace panelkit
}  // namespace VSTGUI
