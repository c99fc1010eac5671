#pragma once
// A key as the toolkit's views receive it: a translated character or a virtual key of the VST 2.4
// interface, with its modifier bits.

namespace Tenro {

struct VstKeyCode
{
    int character = 0;          // translated character, 0 for a virtual key
    unsigned char virt = 0;     // virtual key code, 0 for a plain character
    unsigned char modifier = 0; // 1 shift, 2 alternate (Option), 4 Control, 8 Command
};

typedef int CMouseWheelAxis;
enum { kMouseWheelAxisX = 0, kMouseWheelAxisY = 1 };

// Results of the mouse event operations.
enum {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3
};

} // namespace Tenro
