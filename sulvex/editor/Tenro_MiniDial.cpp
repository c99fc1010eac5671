/*
 * Turns vertical mouse travel into normalised values of one attached property and draws that
 * property as label, knob and value text. A press records the start point, the start value and the
 * rate per pixel; each move computes the value afresh from these rather than adding to the last
 * one, and the release closes the edit gesture. The dial listens to its property, so changes made
 * elsewhere cause a redraw as well.
 */
#include "sulvex/editor/Tenro_MiniDial.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/PropertyValueTexts.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"

#include <cmath>
#include <cstring>

using namespace Tenro;

void Tenro_MiniDial::CInfo::createObject()
{
    createdView = new Tenro_MiniDial(this);
}

Tenro_MiniDial::Tenro_MiniDial(const CInfo* info)
    : CControl(info->size, nullptr, 0, nullptr),
      m_property(info->property),
      m_displayFlags(info->displayFlags),
      m_textSize(info->textSize),
      m_knobOffset(info->knobOffset),
      m_knobRect(info->knobRect),
      m_textColor(kWhiteCColor),
      m_snap(info->snap),
      m_snapCenter(info->snapCenter),
      m_snapWidth(info->snapWidth),
      m_useSteps(info->useSteps),
      m_numSteps(info->numSteps)
{
    m_readoutProperty = info->readoutProperty;
    // Moves the knob rectangle so that its top left corner sits at knobOffset inside the dial.
    // With m_size.left 100, an offset of 40 and a rectangle starting at 5, the shift is 135 and
    // the knob starts at 140.
    m_knobRect.offset(m_size.left + m_knobOffset.x - m_knobRect.left,
                      m_size.top + m_knobOffset.y - m_knobRect.top);
    if (m_property)
        m_property->AddListener(this, true);
}

// The knob rectangle is copied as already placed, so it must not be offset again. Drag state is
// not taken over, and the copy registers itself as a separate listener.
Tenro_MiniDial::Tenro_MiniDial(const Tenro_MiniDial& other)
    : CControl(other),
      m_property(other.m_property),
      m_displayFlags(other.m_displayFlags),
      m_textSize(other.m_textSize),
      m_knobOffset(other.m_knobOffset),
      m_knobRect(other.m_knobRect),
      m_textColor(other.m_textColor),
      m_range(other.m_range),
      m_zoom(other.m_zoom),
      m_snap(other.m_snap),
      m_snapCenter(other.m_snapCenter),
      m_snapWidth(other.m_snapWidth),
      m_fineFactor(other.m_fineFactor),
      m_useSteps(other.m_useSteps),
      m_numSteps(other.m_numSteps)
{
    m_readoutProperty = other.m_readoutProperty;
    m_parentFrame = other.m_parentFrame;
    if (m_property)
        m_property->AddListener(this, true);
}

Tenro_MiniDial::~Tenro_MiniDial()
{
    if (m_property)
        m_property->ForgetListener(this);
}

void Tenro_MiniDial::setAttachedProperty(ParameterProperty* property)
{
    // The old property has to forget the dial before the pointer is replaced, or it would go on
    // notifying a dial that can no longer unregister from it. Null just detaches.
    if (m_property)
        m_property->ForgetListener(this);
    m_property = property;
    if (m_property)
        m_property->AddListener(this, true);
}

void Tenro_MiniDial::parameterChanged(ParameterProperty* property)
{
    if (property && property == m_property)
        setDirty(true);
}

bool Tenro_MiniDial::isDirty() const
{
    return CView::isDirty();
}

void Tenro_MiniDial::setNumSteps(int steps)
{
    m_numSteps = steps;
    setDirty(true);
}

void Tenro_MiniDial::setUseSteps(bool on)
{
    m_useSteps = on;
    setDirty(true);
}

void Tenro_MiniDial::beginEdit()
{
    if (m_parentFrame && m_property)
        frameBeginEdit(m_parentFrame, m_property->getTag());
}

void Tenro_MiniDial::endEdit()
{
    if (m_parentFrame && m_property)
        frameEndEdit(m_parentFrame, m_property->getTag());
}

float Tenro_MiniDial::position() const
{
    return skewedPosition(m_property);
}

void Tenro_MiniDial::draw(CDrawContext* context)
{
    if (!m_property)
        return;
    context->setFont(kNormalFont, static_cast<long>(m_textSize), 0);
    context->setFontColor(m_textColor);
    // Label and value are both aligned within the whole of m_size, so they need opposite sides to
    // stay apart: flags 1 + 2 + 16 = 19 put the label left and the value right.
    if (m_displayFlags & kShowLabel)
        context->drawString(m_property->getParamLongName(), m_size, true,
                            (m_displayFlags & kLabelLeft) ? kLeftText : kRightText);
    char noLabel[1] = {0};
    drawKnob(m_knobRect, context, m_property, noLabel, true);
    if (m_displayFlags & kShowValue) {
        char text[Arbel::kPropertyTextSize];
        valueText(text, sizeof text);
        context->drawString(text, m_size, true,
                            (m_displayFlags & kValueLeft) ? kLeftText : kRightText);
    }
    setDirty(false);
}

void Tenro_MiniDial::valueText(char* text, size_t capacity) const
{
    if (!text || capacity == 0)
        return;
    text[0] = 0;
    if (m_property)
        Arbel::renderPropertyText(m_property, text, true, (m_displayFlags & kValueWithUnit) != 0, true, capacity);
}

void Tenro_MiniDial::zoomFor(long buttons)
{
    // Starts from m_range each time so that the fine factor cannot pile up: 200 pixels become 2000
    // with Shift or the right button, and 200 again without.
    m_zoom = m_range;
    if (buttons & (kShift | kRButton))
        m_zoom *= m_fineFactor;
}

long Tenro_MiniDial::onMouseDown(CPoint& where, const long& buttons)
{
    m_dragging = true;
    // The gesture opens before the kind of click is known, so each early return below has to close
    // it itself.
    beginEdit();

    if (buttons == (kLButton | kControl) || buttons == kMButton) {
        m_dragging = false;
        m_value.store(m_defaultValue, std::memory_order_relaxed);
        if (m_property)
            m_property->setValue_Normalized(this, m_property->getDefaultValue_normalized());
        endEdit();
        updateReadout();
        setDirty(true);
        return kMouseEventHandled;
    }

    // A dial without a property has nothing to toggle or drag.
    if (!m_property) {
        m_dragging = false;
        endEdit();
        return kMouseEventNotHandled;
    }

    if ((buttons & kLButton) &&
        m_property->getDisplayKind() == Arbel::ParameterProperty::kDisplaySwitch) {
        // The return code asks for no move or release events, so the gesture is closed here
        // instead of in onMouseUp.
        m_property->setValue(m_property->getValue() < 0.5f ? 1.0f : 0.0f);
        endEdit();
        m_dragging = false;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }

    m_pressPoint = where;
    m_lastPoint = CPoint(-1, -1);
    m_zoom = m_range;
    const float p = position();
    m_value.store(p, std::memory_order_relaxed);
    m_entryValue = p;
    // With the detent on, dragging runs on a scale stretched by m_snapWidth on both sides of the
    // centre, and onMouseMoved takes that width off again. For centre 0.5 and width 0.1, a dial at
    // 0.7 starts from 0.8 and maps back to 0.7, so it does not jump when the drag begins.
    if (m_snap && std::fabs(p - m_snapCenter) >= 1e-5f)
        m_entryValue = p >= m_snapCenter ? p + m_snapWidth : p - m_snapWidth;
    m_stepPerPixel = (m_max - m_min) / m_zoom;
    m_lastButtons = buttons;

    if (!(buttons & (kLButton | kRButton)))
        return onMouseMoved(where, buttons);

    zoomFor(buttons);
    // Makes the onMouseMoved call below see an unmoved pointer, so a press alone refreshes the
    // readout and leaves the property unchanged.
    m_lastPoint = where;
    m_stepPerPixel = (m_max - m_min) / m_zoom;
    return onMouseMoved(where, buttons);
}

long Tenro_MiniDial::onMouseMoved(CPoint& where, const long& buttons)
{
    if (!(buttons & (kLButton | kRButton)) || !m_dragging || where == m_lastPoint) {
        if (hitTest(where, buttons)) {
            updateReadout();
            return kMouseEventHandled;
        }
        return kMouseEventNotHandled;
    }

    m_lastPoint = where;
    // Screen y grows downwards, so moving the pointer up gives a positive distance and raises the
    // value.
    const float dy = static_cast<float>(m_pressPoint.y - where.y);

    // A modifier pressed or let go mid-drag changes the rate, not the value.
    if (buttons != m_lastButtons) {
        zoomFor(buttons);
        const float step = (m_max - m_min) / m_zoom;
        // Shifts the start value so that old and new rate agree at this point. At 50 pixels, going
        // from 0.005 to 0.0005 per pixel adds 0.225: a start of 0.3 gave 0.3 + 0.25 = 0.55, and
        // now 0.525 + 0.025 gives 0.55 too.
        m_entryValue += (m_stepPerPixel - step) * dy;
        m_stepPerPixel = step;
        m_lastButtons = buttons;
    }

    float v = m_entryValue + m_stepPerPixel * dy;
    if (m_snap) {
        if (v >= m_snapCenter - m_snapWidth && v <= m_snapCenter + m_snapWidth)
            v = m_snapCenter;
        else if (v > m_snapCenter + m_snapWidth)
            v -= m_snapWidth;
        else
            v += m_snapWidth;
    }
    if (v < 0.0f)
        v = 0.0f;
    if (v > 1.0f)
        v = 1.0f;
    if (v < m_min)
        v = m_min;
    if (v > m_max)
        v = m_max;
    m_value.store(v, std::memory_order_relaxed);

    if (static_cast<double>(m_oldValue.load(std::memory_order_relaxed)) != static_cast<double>(v)) {
        if (m_useSteps && m_numSteps > 0) {
            const float n = static_cast<float>(m_numSteps);
            // Rounds to the nearest of the n + 1 positions from 0 to 1: with 4 steps, 0.6 becomes
            // 0.5 and 0.63 becomes 0.75. m_entryValue stays unrounded, so slow drags still reach
            // the next step.
            v = std::floor(n * v + 0.5f) / n;
            m_value.store(v, std::memory_order_relaxed);
            m_property->setValue_Normalized(v);
        } else {
            m_property->setValue_Normalized(this, v);
        }
    }

    updateReadout();
    setDirty(true);
    doIdleStuff();
    return kMouseEventHandled;
}

long Tenro_MiniDial::onMouseUp(CPoint&, const long&)
{
    endEdit();
    m_dragging = false;
    return kMouseEventHandled;
}

bool Tenro_MiniDial::isTypeOf(const char* s) const
{
    return std::strcmp(s, "Tenro_MiniDial") == 0 || CControl::isTypeOf(s);
}
