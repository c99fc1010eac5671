/*
 * Turns clock readings, rectangles and parameter values into numbers for drawing. The clock feeds
 * both getFPSCoeff overloads, which need a lastTicks kept by the caller between redraws;
 * skewedPosition feeds the pointer of getPointFromParam. ClipScope narrows a context's clip for
 * the length of a block.
 */
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/gui/toolkit/CDrawContext.h"

#include <Carbon/Carbon.h>

#include <cmath>
#include <cstdint>

namespace Tenro {

namespace {

uint32_t ticksNow()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(TickCount()) * 1000u / 60u);
}

// Milliseconds from lastTicks to now, modulo 2^32; lastTicks becomes now.
float elapsedSince(long& lastTicks)
{
    const uint32_t now = ticksNow();
    // Unsigned subtraction survives the wrap: from 4294967290 to 10 gives 16.
    const uint32_t elapsed = now - static_cast<uint32_t>(lastTicks);
    lastTicks = static_cast<long>(now);
    return static_cast<float>(elapsed);
}

double snap(double c)
{
    // Rounds to a whole number, then adds half a pixel: 10.3 becomes 10.5, 10.6 becomes 11.5.
    return std::floor(c + 0.5) + 0.5;
}

void approach(double& current, double target, float factor)
{
    const double d = target - current;
    // The jump ends the approach, which would otherwise only creep closer: from 0 to 10 with
    // factor 0.5 the values are 5, 7.5, 8.75, 9.375, 10.
    if (d * d > 0.5)
        current += d * factor;
    else
        current = target;
}

} // namespace

long Tenro_getTicks()
{
    return static_cast<long>(ticksNow());
}

float getFPSCoeff(long& lastTicks)
{
    return elapsedSince(lastTicks) * 0.016666668f;
}

float getFPSCoeff(long& lastTicks, float speed)
{
    const float coeff = elapsedSince(lastTicks) / (speed * 60.0f);
    if (coeff > 1.0f)
        return 1.0f;
    // Negated so that NaN, from no elapsed time over a zero speed, gives 0 as well.
    if (!(coeff > 0.0f))
        return 0.0f;
    return coeff;
}

void linearZoomRect(CRect& current, CRect& target, float factor)
{
    approach(current.left, target.left, factor);
    approach(current.right, target.right, factor);
    approach(current.top, target.top, factor);
    approach(current.bottom, target.bottom, factor);
}

float skewedPosition(const Arbel::ParameterProperty* property)
{
    const float lo = property->getMin();
    const float hi = property->getMax();
    const float s = property->getSkew();
    const float span = hi - lo;
    // An empty or non-finite range, or a NaN value, sits at the start.
    if (!(span != 0.0f) || !std::isfinite(span))
        return 0.0f;
    const float x = (property->getValue() - lo) / span;
    if (!std::isfinite(x))
        return 0.0f;
    // Positive skew lifts the middle and negative skew lowers it, while the ends stay put: x = 0.5
    // gives 0.667 for s = 1 and 0.333 for s = -1. With s = 0 the result is x.
    if (s > 0.0f)
        return (s + 1.0f) * x / (s * x + 1.0f);
    return (1.0f - s) * (x - 1.0f) / ((1.0f - x) * (-s) + 1.0f) + 1.0f;
}

CPoint getPointFromParam(CRect rect, Arbel::ParameterProperty* property)
{
    const float p = skewedPosition(property);
    // The sweep covers 270 degrees: p = 0 gives 225 degrees, 0.5 gives 90 and 1 gives -45. The
    // radius comes from the width alone, so the circle fits a square rect.
    const float angle = (p - 0.8333333f) * -4.712389f;
    const float r = 0.5f * static_cast<float>(rect.width());
    return CPoint(rect.left + r * std::cos(angle) + r + 0.5,
                  rect.top + r - r * std::sin(angle) + 0.5);
}

void drawLock(CDrawContext* context, CRect& rect, CColor& colour)
{
    const float half = 0.5f * static_cast<float>(rect.height());
    context->setFrameColor(colour);
    context->setFillColor(colour);
    const CRect body(snap(rect.left), snap(rect.top + half), snap(rect.right), snap(rect.bottom));
    context->drawRect(body, kDrawFilledAndStroked);
    context->setLineWidth(1.5);
    const CRect shackle(snap(rect.left + 1), snap(rect.top), snap(rect.right - 1),
                        snap(rect.bottom));
    context->drawArc(shackle, 180, 180, kDrawStroked);
}

// A null context makes the scope do nothing. The context must outlive the scope, and its offset
// must be the same at both ends, since the clip is stored relative to it.
ClipScope::ClipScope(CDrawContext* context, const CRect& rect) : m_context(context)
{
    if (!m_context)
        return;
    // The stored clip is in device coordinates; setClipRect adds the offset back.
    m_previous = m_context->getClipRect();
    m_previous.offset(-m_context->getOffset().x, -m_context->getOffset().y);
    // Within the region being drawn: what lies outside it is not redrawn beneath.
    CRect clip = rect;
    clip.bound(m_previous);
    m_context->setClipRect(clip);
}

ClipScope::~ClipScope()
{
    if (m_context)
        m_context->setClipRect(m_previous);
}

} // namespace Tenro
