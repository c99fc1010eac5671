/*
 * Backs the free functions that reach a frame with the test's CFrame: calls are counted or listed
 * in its public fields, and the mouse position and ticks are read back from fields a test can set.
 */
#include "TestFrame.h"

namespace Tenro {

CViewContainer* frameAsContainer(CFrame* frame) { return frame; }
void frameOnViewRemoved(CFrame* frame, CView* view) { frame->removedViews.push_back(view); }
void* frameGetEditor(CFrame* frame) { return frame; }
void frameGetCurrentLocation(CFrame* frame, CPoint& where) { where = frame->mouse; }
CDrawContext* frameCreateDrawContext(CFrame* frame)
{
    ++frame->contextsMade;
    return new CDrawContext(frame, nullptr, nullptr);
}
void frameSetFocusView(CFrame* frame, CView* view) { frame->focusView = view; }
void frameBeginEdit(CFrame* frame, long tag) { frame->edits.push_back(tag); }
// Tag 0 still tells the two apart: its begin is 0 and its end is -1000.
void frameEndEdit(CFrame* frame, long tag) { frame->edits.push_back(-tag - 1000); }
long frameGetTicks(CFrame* frame) { return frame->ticks; }
void frameDoIdleStuff(CFrame* frame) { ++frame->idleCalls; }

} // namespace Tenro
