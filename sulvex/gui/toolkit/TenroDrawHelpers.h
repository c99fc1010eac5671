#pragma once
// Small helpers of the controls and the effect's editor: a millisecond clock, frame-rate
// correction factors for animations that advance once per redraw, a rectangle interpolation for
// zoom animations, the pointer end of a vector knob, a vector knob or on/off box drawn for a
// parameter property, and a padlock marker.

#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CRect.h"

namespace Arbel {
class ParameterProperty;
}

// Display colours of the effect's editor, set by the editor module when the bundle loads.
extern Tenro::CColor kDisplayColor2;
extern Tenro::CColor kDisplayColor3;
extern Tenro::CColor kDisplayColor5;

namespace Tenro {

class CDrawContext;

// Milliseconds from the 60 Hz system clock. The product is taken in 64 bits, so the value wraps
// only after 2^32 ms; differences of two readings are taken modulo 2^32 and stay right across it.
long Tenro_getTicks();
// Milliseconds since lastTicks (which becomes now) in units of 60 ms.
float getFPSCoeff(long& lastTicks);
// Milliseconds since lastTicks (which becomes now) over speed x 60 ms, limited to 0..1.
float getFPSCoeff(long& lastTicks, float speed);
// Moves each coordinate of current by factor of its distance to target, or onto the target when
// it is closer than about 0.707.
void linearZoomRect(CRect& current, CRect& target, float factor);
// The end of a knob pointer inside rect for the property's skewed position: lower left at the
// minimum, straight up in the middle, lower right at the maximum.
CPoint getPointFromParam(CRect rect, Arbel::ParameterProperty* property);
// A switch property (display kind 8) as an on/off box, any other as a vector knob, with an
// optional label to the right; nothing without a property. Defined apart from the helpers above
// because it reads the editor's display colours.
void drawKnob(CRect rect, CDrawContext* context, Arbel::ParameterProperty* property, char* label,
              bool highlighted);
// A padlock filling rect in one colour.
void drawLock(CDrawContext* context, CRect& rect, CColor& colour);
// The property's position in 0..1 through its skew.
float skewedPosition(const Arbel::ParameterProperty* property);

// Clips the context to a rectangle (in the context's coordinates, like drawing; within the clip
// it already has) for its lifetime, then gives the context back the clip it had before.
class ClipScope
{
public:
    ClipScope(CDrawContext* context, const CRect& rect);
    ~ClipScope();
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    CDrawContext* m_context;
    CRect m_previous;
};

} // namespace Tenro
