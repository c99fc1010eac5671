/*
 * Sets up a transparent container that keeps its control listener for derived panels.
 */
#include "pravex/editor/Panels.h"

namespace VSTGUI {

CPanelView::CPanelView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : CViewContainer(size, frame, background), listener(listener)
{
    setTransparency(true);
}

}  // namespace VSTGUI
