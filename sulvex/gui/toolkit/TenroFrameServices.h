#pragma once
// What views and containers ask of the frame at the root of their tree. The frame is known here
// only by its forward declaration; these functions are defined together with the frame class.

namespace Tenro {

class CFrame;
class CView;
class CDrawContext;
class CViewContainer;
struct CPoint;

// The frame as the root container of its tree (the same object).
CViewContainer* frameAsContainer(CFrame* frame);
// A view leaves the tree: the frame forgets it as focus, mouse or drag target.
void frameOnViewRemoved(CFrame* frame, CView* view);
// The editor that owns the frame, or none.
void* frameGetEditor(CFrame* frame);
// The current mouse position in frame coordinates.
void frameGetCurrentLocation(CFrame* frame, CPoint& where);
// A new drawing context on the frame's window (one reference, for the caller to forget).
CDrawContext* frameCreateDrawContext(CFrame* frame);
void frameSetFocusView(CFrame* frame, CView* view);
// Edit gestures, handed on to the editor with the control's tag.
void frameBeginEdit(CFrame* frame, long tag);
void frameEndEdit(CFrame* frame, long tag);
// The frame's millisecond clock.
long frameGetTicks(CFrame* frame);
void frameDoIdleStuff(CFrame* frame);

} // namespace Tenro
