/*
 * Turns pointer, wheel and key input into a control value, and that value into a picture, for
 * three knob classes built on one another. The plain knob maps value to angle and back through
 * coefficients kept by compute(). A drag records its start point, start value and scale on
 * mouse-down, and a linear move then works out the value from that start, not from the previous
 * move. The property-bound knob holds two values: the control value is the target, and
 * m_shownValue, which draw() moves towards it, picks the images. Property changes arrive through
 * parameterChanged(), and user edits go out to the property between beginEdit() and endEdit().
 */
#include "sulvex/gui/toolkit/CKnob.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/PropertyValueTexts.h"
#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFrame.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"

#include <cmath>
#include <cstring>

namespace Tenro {

// Shared by all Tenro_AnimKnob objects and read on each redraw that is still gliding. At 1 the
// shown value would reach its target in one redraw; at 0 it would practically stand still.
float gFadetime = 0.4f;

namespace {
constexpr float kTwoPi = 6.2831853f;
constexpr long kLeftButton = kLButton;
constexpr long kMiddleButton = kMButton;
constexpr long kRightButton = kRButton;
// Command is bound to the Control key and Option to Alt, so Alt is what switches the drag mode in
// startDrag().
constexpr long kCommand = kControl;
constexpr long kOption = kAlt;

float clampUnit(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
} // namespace

// Takes the whole view height as the height of one image. The field is set directly, not through
// setHeightOfOneImage(), so an image count derived from the height is not updated here.
void IMultiBitmapControl::autoComputeHeightOfOneImage()
{
    // This interface is not itself a view, so the cast goes sideways to the CView part of the same
    // object. If there is none, the height stays as it was.
    if (auto* view = dynamic_cast<CView*>(this))
        m_heightOfOneImage = view->getViewSize().height();
}

// ---------------------------------------------------------------------------------------------
// CKnob

CKnob::CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
             CBitmap* handle, const CPoint& offset)
    : CControl(size, listener, tag, background),
      m_offset(offset),
      m_colorHandle(kWhiteCColor),
      m_colorShadowHandle(kGreyCColor),
      m_handleBitmap(handle),
      m_inset(3),
      m_startAngle(3.9269907f),
      m_rangeAngle(-4.712389f),
      m_radius(static_cast<float>(size.width() / 2.0))
{
    // The handle bitmap is reference counted: the knob holds one reference from here until the
    // destructor or setHandleBitmap() gives it up.
    if (m_handleBitmap) {
        m_handleBitmap->remember();
        // Pulls the handle centre in by half its width plus a margin, so that the bitmap stays
        // inside the view. A handle 20 wide gives 12.5, cut to 12.
        m_inset = static_cast<long>(m_handleBitmap->getWidth() * 0.5 + 2.5);
    }
    setWantsFocus(true);
    compute();
}

// Copies the look and the angle coefficients, so compute() is not needed. The drag state starts
// fresh, and the shared handle bitmap gets a reference of its own for the copy.
CKnob::CKnob(const CKnob& other)
    : CControl(other),
      m_offset(other.m_offset),
      m_colorHandle(other.m_colorHandle),
      m_colorShadowHandle(other.m_colorShadowHandle),
      m_handleBitmap(other.m_handleBitmap),
      m_inset(other.m_inset),
      m_startAngle(other.m_startAngle),
      m_rangeAngle(other.m_rangeAngle),
      m_halfAngle(other.m_halfAngle),
      m_aCoef(other.m_aCoef),
      m_bCoef(other.m_bCoef),
      m_radius(other.m_radius),
      m_zoomFactor(other.m_zoomFactor)
{
    if (m_handleBitmap)
        m_handleBitmap->remember();
}

CKnob::~CKnob()
{
    if (m_handleBitmap)
        m_handleBitmap->forget();
}

// Derives the line value = m_aCoef * angle + m_bCoef, which valueToPoint() inverts. The results
// depend on m_min, m_max, m_startAngle and m_rangeAngle, so whatever changes one of these must
// call this again or drawing and hit mapping go stale. The range angle must not be 0, as it is a
// divisor.
void CKnob::compute()
{
    // Half of the arc the knob does not use. With the default range of -4.712 (270 degrees) the
    // gap is 1.571, so this is 0.785; valueFromPoint() splits the gap here between the two ends.
    m_halfAngle = (kTwoPi - std::fabs(m_rangeAngle)) * 0.5f;
    // With values 0 to 1 and the default angles this gives -0.2122 and an offset of 0.8333: value
    // 0 lies at 3.927 (lower left), 0.5 at 1.571 (top) and 1 at -0.785 (lower right).
    m_aCoef = (m_max - m_min) / m_rangeAngle;
    m_bCoef = m_min - m_aCoef * m_startAngle;
}

void CKnob::setStartAngle(float val)
{
    m_startAngle = val;
    compute();
    setDirty(true);
}

void CKnob::setRangeAngle(float val)
{
    m_rangeAngle = val;
    compute();
    setDirty(true);
}

void CKnob::setColorShadowHandle(CColor color)
{
    m_colorShadowHandle = color;
    setDirty(true);
}

void CKnob::setColorHandle(CColor color)
{
    m_colorHandle = color;
    setDirty(true);
}

// Swaps the held reference and refits the inset to the new width. Null returns the knob to the
// drawn handle line and leaves the inset at its last value.
void CKnob::setHandleBitmap(CBitmap* bitmap)
{
    if (m_handleBitmap) {
        m_handleBitmap->forget();
        m_handleBitmap = nullptr;
    }
    if (bitmap) {
        m_handleBitmap = bitmap;
        m_handleBitmap->remember();
        m_inset = static_cast<long>(bitmap->getWidth() * 0.5 + 2.5);
    }
}

// Gives the handle position relative to the view's top left corner; drawHandle() adds the view
// origin. The circle is sized from the view width alone, so the mapping expects a square view.
void CKnob::valueToPoint(CPoint& point) const
{
    const float alpha = (getValue() - m_bCoef) / m_aCoef;
    point.x = m_radius + (m_radius - m_inset) * std::cos(alpha) + 0.5f;
    // The factor is negated against the x line because screen y grows downwards while the angle
    // grows counterclockwise.
    point.y = m_radius + (m_inset - m_radius) * std::sin(alpha) + 0.5f;
}

// Inverse of valueToPoint() for a point relative to the view corner. Only the direction from the
// centre counts, not the distance. A point in the unused gap yields the end of the range it is
// nearer to.
float CKnob::valueFromPoint(CPoint& point) const
{
    float alpha = std::atan2(m_radius - static_cast<float>(point.y), static_cast<float>(point.x) - m_radius);
    // atan2 returns -pi to pi; the start angle is counted from 0 to 2 pi, so negative results move
    // up one turn.
    if (alpha < 0.0f)
        alpha += kTwoPi;
    float alpha2 = alpha - m_startAngle;
    const auto wrap = [](float a) {
        if (a < 0.0f)
            return a + kTwoPi;
        if (a > kTwoPi)
            return a - kTwoPi;
        return a;
    };
    const float r = m_rangeAngle;
    if (r < 0.0f) {
        // For a clockwise range the angle is measured from the maximum end. With the default
        // angles the top gives 1.571 - 3.927 + 4.712 = 2.356, and -0.2122 * 2.356 + 1 is 0.5.
        alpha2 -= r;
        const float alpha3 = wrap(alpha2);
        // Angles past the used arc are in the gap. By default 4.712 to 5.498 is the half next to
        // the minimum, and beyond 5.498 the half next to the maximum.
        if (alpha3 > m_halfAngle - r)
            return m_max;
        if (alpha3 > -r)
            return m_min;
        // The tests above used the wrapped copy; here alpha2 itself is brought back by a turn when
        // it lies outside the arc, so the linear formula stays in range.
        if (alpha2 > m_halfAngle - r)
            alpha2 -= kTwoPi;
        else if (alpha2 < -m_halfAngle)
            alpha2 += kTwoPi;
        return m_aCoef * alpha2 + m_max;
    }
    // For a counterclockwise range the angle counts from the minimum end, so the two halves of the
    // gap swap their results.
    const float alpha3 = wrap(alpha2);
    if (alpha3 > r + m_halfAngle)
        return m_min;
    if (alpha3 > r)
        return m_max;
    if (alpha2 > r + m_halfAngle)
        alpha2 -= kTwoPi;
    else if (alpha2 < -m_halfAngle)
        alpha2 += kTwoPi;
    return m_aCoef * alpha2 + m_min;
}

void CKnob::draw(CDrawContext* context)
{
    if (m_background) {
        if (m_transparency)
            m_background->drawTransparent(context, m_size, m_offset);
        else
            m_background->draw(context, m_size, m_offset);
    }
    drawHandle(context);
    // Cleared last, once the background and the handle are both on screen.
    setDirty(false);
}

void CKnob::drawHandle(CDrawContext* context)
{
    CPoint where;
    valueToPoint(where);
    if (!m_handleBitmap) {
        // Without a bitmap the handle is a line from the centre, drawn twice: first in the shadow
        // colour, then in the handle colour one pixel to the right and up, so the shadow shows
        // beneath.
        const CPoint origin(m_size.width() / 2.0 + m_size.left - 1.0, m_size.height() / 2.0 + m_size.top);
        const CPoint tip(where.x + m_size.left - 1.0, where.y + m_size.top);
        context->setFrameColor(m_colorShadowHandle);
        context->moveTo(origin);
        context->lineTo(tip);
        context->setFrameColor(m_colorHandle);
        context->moveTo(CPoint(origin.x + 1, origin.y - 1));
        context->lineTo(CPoint(tip.x + 1, tip.y - 1));
    } else {
        const double w = m_handleBitmap->getWidth();
        const double h = m_handleBitmap->getHeight();
        const double cx = where.x + m_size.left;
        const double cy = where.y + m_size.top;
        CRect rect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
        m_handleBitmap->drawTransparent(context, rect);
    }
}

long CKnob::onMouseDown(CPoint& where, const long& buttons)
{
    beginEdit();
    // A click that resets to the default is a complete edit by itself, so the edit is closed here
    // and no drag begins.
    if (checkDefaultValue(buttons)) {
        endEdit();
        return 3;
    }
    startDrag(where, buttons);
    // Runs the first move at the click point, so that in circular mode the knob turns to the
    // pointer at once. startDrag() has to come first because the move reads the state it sets.
    return onMouseMoved(where, buttons);
}

void CKnob::startDrag(const CPoint& where, long buttons)
{
    m_firstPoint = where;
    // A point no click is expected to have, so the first onMouseMoved() is not dropped as a repeat
    // of the last one.
    m_lastPoint = CPoint(-1, -1);
    m_startValue = getValue();
    m_entryValue = getOldValue();
    m_range = 200.0f;
    m_coef = (m_max - m_min) * 0.005f;
    m_oldButton = buttons;
    const long mode = m_parentFrame ? m_parentFrame->getKnobMode() : 0;
    const bool option = (buttons & kOption) != 0;
    // In knob mode 2 dragging is linear unless Option is held; in the other modes, and without a
    // frame, it is circular unless Option is held.
    const bool linear = mode != 2 ? option : !option;
    if (linear && (buttons & kLeftButton)) {
        // Shift stretches the distance for the full range: with the default zoom factor of 1.5 it
        // goes from 200 to 300 pixels, so the same movement changes the value less.
        if (buttons & kShift)
            m_range *= m_zoomFactor;
        m_coef = (m_max - m_min) / m_range;
        m_modeLinear = true;
    } else {
        m_modeLinear = false;
        CPoint local(where.x - m_size.left, where.y - m_size.top);
        // In circular mode m_entryValue holds the last accepted value, which onMouseMoved() needs
        // to notice a jump across the gap.
        m_entryValue = valueFromPoint(local);
    }
}

void CKnob::mouse(CDrawContext* context, CPoint& where, long buttons)
{
    if (!getMouseEnabled())
        return;
    // -1 asks the context for the buttons. Without a context this becomes 0 and the call ends at
    // the next test.
    if (buttons == -1)
        buttons = context ? context->getMouseButtons() : 0;
    if (!(buttons & kLeftButton))
        return;
    // With a modifier held the listener is asked first, and a nonzero answer means it has taken
    // the click.
    if (m_listener && (buttons & (kShift | kCommand | kOption | kApple)) &&
        m_listener->controlModifierClicked(this, buttons) != 0)
        return;
    if (checkDefaultValue(buttons))
        return;
    startDrag(where, buttons);
    beginEdit();
    // Polls the pointer until the left button is up, in the parent's coordinates like where.
    while (context) {
        const long now = context->getMouseButtons();
        if (!(now & kLeftButton))
            break;
        CPoint p;
        context->getMouseLocation(p);
        frameToLocal(p);
        onMouseMoved(p, now);
        doIdleStuff();
    }
    endEdit();
}

long CKnob::onMouseMoved(CPoint& where, const long& buttons)
{
    if (!(buttons & kLeftButton) || where == m_lastPoint)
        return 1;
    m_lastPoint = where;
    if (m_modeLinear) {
        // Movement to the right and upwards both raise the value, and the two add up.
        const float diff = static_cast<float>((where.x - m_firstPoint.x) + (m_firstPoint.y - where.y));
        if (buttons != m_oldButton) {
            m_range = 200.0f;
            if (buttons & kShift)
                m_range *= m_zoomFactor;
            const float coef2 = (m_max - m_min) / m_range;
            // When a button or modifier changes during the drag, the start value takes up the
            // difference in scale so the knob does not jump. For a range of 0 to 1, 60 pixels at
            // 1/200 is 0.3 and at 1/300 is 0.2, so the start rises by 0.1.
            m_startValue += diff * (m_coef - coef2);
            m_coef = coef2;
            m_oldButton = buttons;
        }
        CControl::setValue(m_startValue + diff * m_coef);
        bounceValue();
    } else {
        CPoint local(where.x - m_size.left, where.y - m_size.top);
        float value = valueFromPoint(local);
        const float half = (m_max - m_min) / 2.0f;
        // A change of more than half the range between two moves means the pointer crossed the
        // gap, so the value is held at the end it came from. From 0.9 to 0.1 gives the maximum.
        // m_entryValue stays at 0.9, so the knob stays pinned until the pointer comes back to that
        // side.
        if (m_entryValue - value > half)
            value = m_max;
        else if (value - m_entryValue > half)
            value = m_min;
        else
            m_entryValue = value;
        CControl::setValue(value);
    }
    if (getValue() != getOldValue() && m_listener)
        m_listener->valueChanged(this);
    if (isDirty())
        invalid();
    return 1;
}

long CKnob::onMouseUp(CPoint&, const long&)
{
    endEdit();
    return 1;
}

// Each wheel event that changes the value is reported to the listener as an edit of its own. Shift
// cuts the step to a tenth.
bool CKnob::onWheel(const CPoint&, const float& distance, const long& buttons)
{
    if (!m_mouseEnabled)
        return false;
    float step = distance * m_wheelInc;
    if (buttons & kShift)
        step *= 0.1f;
    CControl::setValue(getValue() + step);
    bounceValue();
    if (isDirty() && m_listener) {
        beginEdit();
        m_listener->valueChanged(this);
        endEdit();
    }
    invalid();
    return true;
}

// Codes 11 and 14 step down and 12 and 13 step up by m_wheelInc, or by a tenth of it with modifier
// bit 1. Other keys return -1, which Tenro_AnimKnob::onKeyDown() uses to tell that nothing was
// done.
long CKnob::onKeyDown(VstKeyCode& keyCode)
{
    float step;
    switch (keyCode.virt) {
    case 11:
    case 14:
        step = -1.0f;
        break;
    case 12:
    case 13:
        step = 1.0f;
        break;
    default:
        return -1;
    }
    step *= m_wheelInc;
    if (keyCode.modifier & 1)
        step *= 0.1f;
    CControl::setValue(getValue() + step);
    bounceValue();
    if (isDirty() && m_listener) {
        beginEdit();
        m_listener->valueChanged(this);
        endEdit();
    }
    return 1;
}

// Matches the own name, then asks the base, so a derived knob also answers to the names of its
// base classes.
bool CKnob::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CKnob") == 0 || CControl::isTypeOf(s);
}

// ---------------------------------------------------------------------------------------------
// CAnimKnob

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, long tag, long imageCount,
                     double imageHeight, CBitmap* background, const CPoint& offset)
    : CKnob(size, listener, tag, background, nullptr, offset)
{
    m_subPixmaps = imageCount;
    // There is no handle to keep inside the view, so the point from valueToPoint() runs on the
    // full radius; isDirty() compares such points.
    m_inset = 0;
    // With a background and a nonzero height this replaces the image count passed in by the one
    // the bitmap holds.
    CAnimKnob::setHeightOfOneImage(imageHeight);
}

CAnimKnob::CAnimKnob(const CAnimKnob& other)
    : CKnob(other), IMultiBitmapControl(other), m_inverseBitmap(other.m_inverseBitmap),
      m_lastDrawnPoint(other.m_lastDrawnPoint)
{
}

CAnimKnob::~CAnimKnob() = default;

void CAnimKnob::setHeightOfOneImage(const double& height)
{
    m_heightOfOneImage = height;
    // Whole images in the strip: a bitmap 6400 high with images of 100 gives 64. A height of 0 is
    // skipped, as it would divide by zero, and the earlier count stays.
    if (m_background && height != 0.0)
        m_subPixmaps = static_cast<int16_t>(static_cast<long>(m_background->getHeight() / height));
}

// If the flag is clear and the value still maps to the point drawn last, nothing needs redrawing.
// Otherwise the base class decides.
bool CAnimKnob::isDirty() const
{
    if (!m_dirty.load(std::memory_order_relaxed)) {
        CPoint p;
        valueToPoint(p);
        if (p == m_lastDrawnPoint)
            return false;
    }
    return CControl::isDirty();
}

void CAnimKnob::draw(CDrawContext* context)
{
    // The inversion mirrors around 0.5, so it expects values from 0 to 1.
    const float value = m_inverseBitmap ? 1.0f - getValue() : getValue();
    const float h = static_cast<float>(m_heightOfOneImage);
    float y = value * static_cast<float>(m_subPixmaps - 1) * h;
    if (h > 0.0f) {
        // Rounds down to the top of a whole image, so the view does not show parts of two. With 64
        // images of height 100, value 0.5 gives 3150, which becomes 3100, the image with index 31.
        y = std::floor(y / h) * h;
        if (y < 0.0f)
            y = 0.0f;
    } else {
        y = 0.0f;
    }
    if (m_background) {
        const CPoint source(0, y);
        if (m_transparency)
            m_background->drawTransparent(context, m_size, source);
        else
            m_background->draw(context, m_size, source);
    }
    // Remembered for the comparison in isDirty().
    valueToPoint(m_lastDrawnPoint);
    setDirty(false);
}

bool CAnimKnob::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CAnimKnob") == 0 || CKnob::isTypeOf(s);
}

// ---------------------------------------------------------------------------------------------
// Tenro_AnimKnob

void Tenro_AnimKnobInfo::createObject()
{
    createdView = new Tenro_AnimKnob(this);
}

// Passes no listener to the base, because values go out through the attached property.
// m_shownValue is left at 0, so the first redraws glide up from there unless setVisible() is
// called before them.
Tenro_AnimKnob::Tenro_AnimKnob(Tenro_AnimKnobInfo* info)
    : CAnimKnob(info->size, nullptr, info->tag, info->imageCount, info->imageHeight, info->bitmap,
                info->offset),
      m_snapPoint(info->snapPoint),
      m_snapSize(info->snapSize),
      m_useSnap(info->useSnap),
      m_circularHit(info->circularHit),
      m_springBack(info->springBack),
      m_normalBitmap(info->bitmap),
      m_property(info->attachedProperty),
      m_readoutTextProperty(info->readoutTextProperty),
      m_secondaryProperty(info->secondaryProperty),
      m_useSteps(info->useSteps),
      m_stepCount(info->stepCount)
{
    m_zoomFactor = info->zoomFactor;
    // The canvas must exist before setViewSize(), which attaches the new pixel buffer to it.
    m_canvas.reset(new QuarnAGG());
    CRect size = info->size;
    setViewSize(size);
    // A radius of 0 means half the view width: a view 80 wide gets 40.
    m_hitRadius = info->hitRadius != 0.0f ? static_cast<long>(info->hitRadius)
                                          : static_cast<long>(m_size.width() * 0.5);
    if (m_property) {
        m_tag = m_property->getTag();
        // Here m_useSteps and m_stepCount must already be set, since valueFromProperty() reads
        // them.
        CControl::setValue(valueFromProperty(m_property));
        setDirty(true);
        m_property->AddListener(this, true);
        add(m_property);
        // The snap point serves as the control's default. onMouseDown() replaces it by the
        // property's own default on a reset when a property is attached.
        m_defaultValue = info->snapPoint;
    }
    if (m_secondaryProperty) {
        m_secondaryProperty->AddListener(this, true);
        add(m_secondaryProperty);
    }
    if (info->enableProperty) {
        m_enableProperty = info->enableProperty;
        m_enableProperty->AddListener(this, true);
        add(m_enableProperty);
    }
}

Tenro_AnimKnob::Tenro_AnimKnob(const Tenro_AnimKnob& other)
    : CAnimKnob(other),
      m_snapPoint(other.m_snapPoint),
      m_snapSize(other.m_snapSize),
      m_useSnap(other.m_useSnap),
      m_rangeSetting(other.m_rangeSetting),
      m_hitRadius(other.m_hitRadius),
      m_circularHit(other.m_circularHit),
      m_springBack(other.m_springBack),
      m_mouseOverBitmap(other.m_mouseOverBitmap),
      m_normalBitmap(other.m_normalBitmap),
      m_property(other.m_property),
      m_readoutTextProperty(other.m_readoutTextProperty),
      m_secondaryProperty(other.m_secondaryProperty),
      m_secondaryValue(other.m_secondaryValue.load()),
      m_shownValue(other.m_shownValue.load(std::memory_order_relaxed)),
      m_useSteps(other.m_useSteps),
      m_stepCount(other.m_stepCount)
{
    std::memcpy(m_valueText, other.m_valueText, sizeof m_valueText);
    if (m_mouseOverBitmap)
        m_mouseOverBitmap->remember();
    // Canvas and pixels have a single owner, so the copy builds its own set; setViewSize()
    // allocates the buffer to match the copied size.
    m_canvas.reset(new QuarnAGG());
    CRect size = m_size;
    setViewSize(size, false);
}

Tenro_AnimKnob::~Tenro_AnimKnob()
{
    // The canvas is attached to m_pixels, so it is destroyed before the memory goes.
    m_canvas.reset();
    m_pixels.reset();
    if (m_mouseOverBitmap)
        m_mouseOverBitmap->forget();
    if (m_property)
        m_property->ForgetListener(this);
    if (m_secondaryProperty)
        m_secondaryProperty->ForgetListener(this);
    // The enable property is left by the control base.
}

// Rebuilds the offscreen to fit the new size. For a size of zero or above the limit m_pixels ends
// up null, and draw() tests for that before it touches the canvas.
void Tenro_AnimKnob::setViewSize(CRect& rect, bool invalid)
{
    CView::setViewSize(rect, invalid);
    const unsigned w = static_cast<unsigned>(std::fabs(rect.width()));
    const unsigned h = static_cast<unsigned>(std::fabs(rect.height()));
    std::unique_ptr<unsigned char[]> pixels;
    m_offscreen = QuarnAGG::Image();
    // Views beyond 16384 pixels a side get no offscreen and draw nothing of their own.
    if (w > 0 && h > 0 && w <= 16384 && h <= 16384) {
        // Four bytes a pixel, zeroed by the trailing parentheses: 80 by 80 needs 25600 bytes with
        // a stride of 320. The size limit caps the buffer at 1 GiB.
        pixels.reset(new unsigned char[size_t(w) * h * 4]());
        m_offscreen.buf = pixels.get();
        m_offscreen.row0 = pixels.get();
        m_offscreen.width = w;
        m_offscreen.height = h;
        m_offscreen.stride = static_cast<int>(w * 4);
        m_canvas->attach(m_offscreen);
    }
    setDirty(true);
    // The old buffer is freed only now, after the canvas has been attached to the new one.
    m_pixels = std::move(pixels);
}

void Tenro_AnimKnob::setUseSteps(bool val)
{
    m_useSteps = val;
    setDirty(true);
}

// Null is ignored, so a bitmap once set can be replaced but not removed.
void Tenro_AnimKnob::setMouseOverBitmap(CBitmap* bitmap)
{
    if (!bitmap)
        return;
    // The new reference is taken before the old one is dropped, so passing the bitmap already held
    // does not release it in between.
    bitmap->remember();
    if (m_mouseOverBitmap)
        m_mouseOverBitmap->forget();
    m_mouseOverBitmap = bitmap;
}

// Sets only the target. m_shownValue stays put and draw() closes the distance over the next
// redraws.
void Tenro_AnimKnob::setValue(float val)
{
    CControl::setValue(val);
    setDirty(true);
}

void Tenro_AnimKnob::setVisible(bool state)
{
    // Moves the shown value straight to the target, so the knob appears in place instead of
    // gliding there.
    m_shownValue.store(getValue(), std::memory_order_relaxed);
    CView::setVisible(state);
}

void Tenro_AnimKnob::beginEdit()
{
    if (m_parentFrame && m_property)
        frameBeginEdit(m_parentFrame, m_property->getTag());
}

void Tenro_AnimKnob::endEdit()
{
    if (m_parentFrame && m_property)
        frameEndEdit(m_parentFrame, m_property->getTag());
}

// Converts the property's value to the knob's 0 to 1 scale, by steps or along the skew curve.
float Tenro_AnimKnob::valueFromProperty(const ParameterProperty* property) const
{
    const float lo = property->getMin();
    const float hi = property->getMax();
    if (m_useSteps) {
        const long steps = m_stepCount > 1 ? m_stepCount - 1 : 1;
        // Rounds to the nearest step counted from the minimum: with 10 steps and minimum 0, value
        // 3 gives 3 / 9 = 0.333. storeValue() does the reverse. A step count of 1 or less divides
        // by 1, not 0.
        return std::floor(property->getValue() - lo + 0.5f) / static_cast<float>(steps);
    }
    const float n = (property->getValue() - lo) / (hi - lo);
    const float k = property->getSkew();
    // Both curves keep 0 and 1 fixed and bend between them. At n = 0.5 a skew of 1 gives 0.667 and
    // a skew of -1 gives 0.333; a skew of 0 takes the lower formula and returns n unchanged.
    if (k > 0.0f)
        return (k + 1.0f) * n / (k * n + 1.0f);
    const float m = -k;
    return (m + 1.0f) * (n - 1.0f) / (m * (1.0f - n) + 1.0f) + 1.0f;
}

void Tenro_AnimKnob::parameterChanged(ParameterProperty* property)
{
    if (!property)
        return;
    // The secondary value is only stored and does not move the knob. If both roles share one
    // property, it is handled as the main one.
    if (property == m_secondaryProperty && property != m_property) {
        m_secondaryValue.store(property->getValue(), std::memory_order_relaxed);
        setDirty(true);
        return;
    }
    if (property == m_property)
        setValue(valueFromProperty(property));
    CControl::parameterChanged(property);
    setDirty(true);
}

// Renders the main property's text into m_valueText and hands the buffer to the readout property.
// Does nothing unless both properties are set.
void Tenro_AnimKnob::sendValueText()
{
    if (!m_readoutTextProperty || !m_property)
        return;
    Arbel::renderDualPropertyText(m_property, nullptr, m_valueText, kValueTextSize);
    m_readoutTextProperty->setUserData(m_valueText, kValueTextSize);
    if (m_readoutTextProperty->getNotify())
        m_readoutTextProperty->notifyListeners();
}

long Tenro_AnimKnob::onMouseDown(CPoint& where, const long& buttons)
{
    m_dragging = true;
    beginEdit();
    // Compares the whole button state, so Control with the left button, or the middle button
    // alone, resets the knob; with Shift added it is a normal drag.
    if (buttons == (kLeftButton | kCommand) || buttons == kMiddleButton) {
        CControl::setValue(m_defaultValue);
        m_dragging = false;
        if (m_property) {
            const float n = m_property->getDefaultValue_normalized();
            CControl::setValue(n);
            // Sets the shown value as well, so a reset jumps to the default without a glide.
            m_shownValue.store(n, std::memory_order_relaxed);
            m_property->setValue_Normalized(this, n);
        }
        endEdit();
        sendValueText();
        setDirty(true);
        return 1;
    }
    m_firstPoint = where;
    m_lastPoint = CPoint(-1, -1);
    m_modeLinear = false;
    m_entryValue = getOldValue();
    m_range = m_rangeSetting != 0.0f ? m_rangeSetting : 200.0f;
    const float value = getValue();
    m_startValue = value;
    // Undoes the offset that onMouseMoved() takes off for the snap zone, so the knob does not jump
    // when the drag starts. With snap point 0.5 and size 0.05, value 0.7 starts at 0.75, which the
    // move turns back into 0.7. A knob resting on the snap point starts there.
    if (m_useSnap && std::fabs(value - m_snapPoint) >= 1e-5f)
        m_startValue = value < m_snapPoint ? value - m_snapSize : value + m_snapSize;
    m_coef = (m_max - m_min) / m_range;
    m_oldButton = buttons;
    if (buttons & (kLeftButton | kRightButton)) {
        // The right button drags in fine mode like Shift. At the default setting of 400 and a zoom
        // factor of 10, the full range takes 4000 pixels.
        if ((buttons & kShift) || (buttons & kRightButton))
            m_range *= m_zoomFactor;
        // Makes the move below see a repeated point, so unlike in CKnob a click alone leaves the
        // value as it is and only refreshes the readout text.
        m_lastPoint = where;
        m_coef = (m_max - m_min) / m_range;
        m_modeLinear = true;
    }
    return onMouseMoved(where, buttons);
}

long Tenro_AnimKnob::onMouseMoved(CPoint& where, const long& buttons)
{
    if ((buttons & (kLeftButton | kRightButton)) && m_dragging && !(where == m_lastPoint)) {
        m_lastPoint = where;
        // Only vertical movement counts here; dragging up raises the value.
        const float diff = static_cast<float>(m_firstPoint.y - where.y);
        if (buttons != m_oldButton) {
            m_range = 200.0f;
            if ((buttons & kShift) || (buttons & kRightButton))
                m_range *= m_zoomFactor;
            const float coef2 = (m_max - m_min) / m_range;
            m_startValue += (m_coef - coef2) * diff;
            m_coef = coef2;
            m_oldButton = buttons;
        }
        float value = m_startValue + diff * m_coef;
        if (m_useSnap) {
            // The zone around the snap point is flat, and values outside it are shifted inwards so
            // they join it without a step. With 0.5 and 0.05, a raw 0.53 gives 0.5 and a raw 0.58
            // gives 0.53.
            if (value >= m_snapPoint - m_snapSize && value <= m_snapPoint + m_snapSize)
                value = m_snapPoint;
            else if (value > m_snapPoint + m_snapSize)
                value -= m_snapSize;
            else
                value += m_snapSize;
        }
        // Clamped after the shift, because with snapping the raw value has to reach 1.05 before
        // the knob gets to 1.
        CControl::setValue(clampUnit(value));
        bounceValue();
        if (getValue() != getOldValue())
            storeValue();
        sendValueText();
        setDirty(true);
        doIdleStuff();
        return 1;
    }
    // Not a drag: over the knob the readout text is refreshed, and outside it the result is 2.
    if (!hitTest(where, buttons))
        return 2;
    sendValueText();
    return 1;
}

// Sets the shown value together with the stored one, so the picture follows a drag directly and
// does not glide behind it.
void Tenro_AnimKnob::storeValue()
{
    if (!m_useSteps) {
        m_shownValue.store(getValue(), std::memory_order_relaxed);
        if (m_property)
            m_property->setValue_Normalized(this, getValue());
        return;
    }
    const long steps = m_stepCount > 1 ? m_stepCount - 1 : 1;
    // Rounds to the nearest step: with 10 steps, 0.4 * 9 + 0.5 is 4.1, so step 4, and the knob
    // moves to 0.444. The property gets 4 plus its minimum. Slow drags still advance, because
    // onMouseMoved() works from the unrounded m_startValue.
    const float v = std::floor(getValue() * static_cast<float>(steps) + 0.5f);
    CControl::setValue(v / static_cast<float>(steps));
    m_shownValue.store(getValue(), std::memory_order_relaxed);
    if (m_property)
        m_property->setValue(this, v + m_property->getMin());
}

long Tenro_AnimKnob::onKeyDown(VstKeyCode& keyCode)
{
    const float before = getValue();
    const long result = CKnob::onKeyDown(keyCode);
    // Skips the property and the edit calls when the key was not handled or the value is already
    // at its limit.
    if (result == -1 || getValue() == before)
        return result;
    beginEdit();
    storeValue();
    endEdit();
    sendValueText();
    setDirty(true);
    return result;
}

long Tenro_AnimKnob::onMouseUp(CPoint&, const long&)
{
    // The default is written before endEdit(), so the spring-back belongs to the same edit as the
    // drag.
    if (m_springBack && m_property)
        m_property->setValue(m_property->getDefaultValue());
    endEdit();
    m_dragging = false;
    return 1;
}

// The rectangle counts its edges as inside. With m_circularHit the point must also lie within
// m_hitRadius of the view centre, cut to whole pixels: in an 80 by 80 view at the origin with
// radius 40, point (5, 5) is 49.5 away and misses.
bool Tenro_AnimKnob::hitTest(const CPoint& where, const long)
{
    const CRect& area = m_mouseableArea;
    const bool inArea = where.x >= area.left && where.x <= area.right && where.y >= area.top &&
                        where.y <= area.bottom;
    if (!m_circularHit)
        return inArea;
    const double cx = std::trunc(m_size.left + m_size.width() * 0.5);
    const double cy = std::trunc(m_size.top + m_size.height() * 0.5);
    const float dx = static_cast<float>(where.x - cx);
    const float dy = static_cast<float>(where.y - cy);
    return inArea && std::sqrt(dx * dx + dy * dy) <= static_cast<float>(m_hitRadius);
}

// Turns down the event when the pointer is off the knob or the knob is disabled. Otherwise the
// step goes to the property as a complete edit, and the shown value follows at once.
bool Tenro_AnimKnob::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    if (!m_mouseEnabled || !hitTest(where, buttons) || !getEnabled())
        return false;
    float step = distance * m_wheelInc;
    if (buttons & kShift)
        step *= 0.1f;
    CControl::setValue(getValue() + step);
    bounceValue();
    m_shownValue.store(getValue(), std::memory_order_relaxed);
    beginEdit();
    if (m_property)
        m_property->setValue_Normalized(this, getValue());
    endEdit();
    sendValueText();
    setDirty(true);
    return true;
}

void Tenro_AnimKnob::draw(CDrawContext* context)
{
    if (isDirty()) {
        const float shown = m_shownValue.load(std::memory_order_relaxed);
        const float d = getValue() - shown;
        // The dirty flag stays set until the gap is at most 0.001, so each further redraw closes
        // another share of it. Going from 0 to 1 at 0.4, the shown values are 0.4, 0.64, 0.784 and
        // so on.
        if (std::fabs(d) <= 0.001f) {
            m_shownValue.store(getValue(), std::memory_order_relaxed);
            setDirty(false);
        } else {
            m_shownValue.store(shown + d * gFadetime + 1e-19f, std::memory_order_relaxed);
        }
    }
    // The whole part selects an image and the fraction becomes the weight of the next one. With 64
    // images, 0.5 gives 31.5: image 31 and image 32 get 127 of 255 each.
    const float pos = static_cast<float>(m_subPixmaps - 1) * m_shownValue.load(std::memory_order_relaxed);
    const float i = std::floor(pos);
    const float frac = (pos - i) * 255.0f;
    const double y = i * m_heightOfOneImage;
    if (m_background && m_pixels) {
        QuarnAGG::Image strip = m_background->getImage();
        const int w = static_cast<int>(std::fabs(m_size.width()));
        const double h = std::fabs(m_size.height());
        // The images are blended into the buffer, so the previous picture has to be cleared first.
        m_canvas->clearAll(0, 0, 0, 0);
        m_canvas->blendMode(28);
        m_canvas->imageBlendMode(28);
        // The bottom edge is cut to the last row of the image: from 3100 with height 100, 3199.5
        // becomes 3199.
        m_canvas->blendImage(strip, 0, static_cast<int>(y), w, static_cast<int>(y + h - 0.5), 0, 0,
                             static_cast<unsigned>(255.0f - frac));
        // At value 1 the position is exactly the last image and the fraction is 0, so no image
        // past the end of the strip is read.
        if (i < static_cast<float>(m_subPixmaps) && frac != 0.0f) {
            const double y2 = y + m_heightOfOneImage;
            m_canvas->blendMode(12);
            m_canvas->imageBlendMode(12);
            m_canvas->blendImage(strip, 0, static_cast<int>(y2), w, static_cast<int>(y2 + h - 0.5), 0, 0,
                                 static_cast<unsigned>(frac));
            m_canvas->blendMode(28);
            m_canvas->imageBlendMode(28);
        }
    }
    valueToPoint(m_lastDrawnPoint);
    QuarnAGG* target = context ? context->getAGGRenderer() : nullptr;
    // The composed picture goes to the screen in one blend, at the view position plus the
    // context's offset. A disabled knob is drawn faintly, at 60 of 255.
    if (target && m_pixels)
        target->blendImage(m_offscreen, m_size.left + context->getOffset().x, m_size.top + context->getOffset().y,
                           getEnabled() ? 255u : 60u);
}

bool Tenro_AnimKnob::isTypeOf(const char* s) const
{
    return std::strcmp(s, "Tenro_AnimKnob") == 0 || CAnimKnob::isTypeOf(s);
}

} // namespace Tenro
